// qvsim video: the simulated video server's command line.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "common/exit_codes.h"
#include "tools/qvsim/video/video_server.h"

namespace qvsim {
namespace {

// Write end of the server's wake pipe. While it is -1, the handler does nothing.
int g_wakeFd = -1;

// Does nothing but write(), which is safe in a signal handler; the byte wakes Run's poll and the
// server stops. The `(void)!` discards the result.
void OnSignal(int) {
  if (g_wakeFd >= 0) (void)!write(g_wakeFd, "x", 1);
}

// Each option writes straight into its field, and capture_default_str shows the VideoOptions
// default in the help.
void AddOptions(CLI::App& app, VideoOptions& o) {
  app.add_option("--bind", o.bind, "address to listen on")->capture_default_str();
  app.add_option("--port", o.port, "TCP port 0-65535; 0 takes a free one (the port is printed)")
      ->check(CLI::Range(0, 65535))->capture_default_str();
  app.add_option("--cameras", o.cameras, "number of cameras")->check(CLI::Range(1, 6))->capture_default_str();
  app.add_option("--server-id", o.serverId, "module number named by the rights entries")->capture_default_str();
  app.add_option("--table-mode", o.tableMode,
                 "JPEG table mode: 0 complete pictures, 1 tables left out (parameters in 8 extension bytes), "
                 "2 tables with stream key, 3 tables left out with stream key")
      ->check(CLI::Range(0, 3))->capture_default_str();
  app.add_option("--os", o.osType, "operating system type of the system page; LINUX selects its table rule")
      ->capture_default_str();
  app.add_option("--kernel", o.kernel, "kernel version (0x300 and above: rights, server and camera name pages)")
      ->capture_default_str();
  app.add_option("--model", o.model, "model number")->capture_default_str();
  app.add_option("--standard", o.standard, "video standard")->check(CLI::IsMember({"NTSC", "PAL"}))->capture_default_str();
  // No default is shown, because -1 means the size comes from the standard and the rule.
  app.add_option("--size", o.size, "picture size index b (general rule 0-4, LINUX rule 0-3); default 352x240/288");
  app.add_option("--quality", o.quality, "quantisation factor q of the table rule")->capture_default_str();
  app.add_option("--fps", o.fps, "pictures per second of the whole stream")->capture_default_str();
  app.add_flag("--unpaced", o.unpaced, "send pictures as fast as the client reads them");
  app.add_option("--cache", o.cache, "encode this many pictures per camera once and send them in turn")
      ->capture_default_str();
  app.add_option("--root-password", o.rootPassword, "password of the user root")->capture_default_str();
  app.add_option("--user", o.user, "name of the ordinary user")->capture_default_str();
  app.add_option("--user-password", o.userPassword, "password of the ordinary user")->capture_default_str();
  app.add_flag("--require-login", o.requireLogin, "every request needs a valid login (else only /cgi-admin/)");
  app.add_option("--user-rights", o.userRights, "16-bit rights entries of the ordinary user (e.g. 0x0061 0x0002)");
  app.add_option("--stream-key", o.streamKey, "stream key carried in table modes 2 and 3 (8 characters)")
      ->capture_default_str();
  app.add_option("--serial", o.serial, "serial number (hardware address)")->capture_default_str();
  app.add_option("--time-zone", o.timeZone, "time zone text")->capture_default_str();
  app.add_option("--server-name", o.serverName, "server name")->capture_default_str();
  app.add_option("--camera-name", o.cameraNames, "camera names, camera 1 first");
  app.add_option("--inputs", o.inputs, "digital inputs")->check(CLI::Range(0, 8))->capture_default_str();
  app.add_option("--outputs", o.outputs, "relay outputs")->check(CLI::Range(0, 6))->capture_default_str();
  app.add_option("--ptz-cameras", o.ptzMask, "cameras with a PTZ head, bit 0 = camera 1")->capture_default_str();
  // Writes the same field as --kernel.
  app.add_option("--cgi-version", o.kernel, "the same as --kernel: below 0x300 the older page set (no /asp-get/ "
                                            "pages; PTZ and relays through /cgi-bin/, root login by camera settings)");
  app.add_option("--missing-page", o.missingPages, "answer 404 for this path (an older Web image), repeatable");
  app.add_flag("--remote-module", o.remoteModule, "the relay page says the module is not built into the server");
  app.add_option("--dio-count", o.dioCount, "DOCOUNT of the relay page when it should differ from --outputs");
  // Only these six names pass the check; the empty default turns faults off.
  app.add_option("--fault", o.fault, "fault to inject into streams")
      ->check(CLI::IsMember({"close-mid-picture", "stall", "garbage", "unauthorized", "bad-part-header", "oversize"}));
  app.add_option("--fault-after", o.faultAfter, "the fault replaces this picture of a stream (from 1)")
      ->capture_default_str();
  app.add_option("--fault-count", o.faultCount, "streams that get the fault, the first ones (0: all)")
      ->capture_default_str();
  app.add_option("--first-delay", o.firstDelayMs, "milliseconds before the first picture of each stream")
      ->capture_default_str();
  app.add_option("--request-log", o.requestLog, "append one line per request: target, user, status");
  app.add_option("--raw-log", o.rawLog, "append the head of every request exactly as it arrived (up to its empty line)");
  app.add_option("--dump", o.dumpDir, "write every picture sent as a plain JPEG into this folder");
  app.add_option("--host-url", o.hostUrl,
                 "control host (e.g. http://127.0.0.1:8090) whose ovalink.js the live-view page at / loads");
}

}  // namespace

// Parses the options, creates the dump folder, listens, installs the handlers, prints the address
// and serves until a signal arrives.
int RunVideo(int argc, char** argv) {
  CLI::App app("A simulated video server: the live picture stream, the information pages and the PTZ, relay "
               "and camera-setting commands, for tests, demos and benchmarks.",
               "qvsim video");
  VideoOptions o;
  AddOptions(app, o);
  app.footer(std::string(qv::kExitCodesHelp) + ", 1 the server cannot start");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error, and its code is turned into the tool's usage exit
    // code.
    return qv::UsageExitCode(app.exit(e));
  }
  // std::filesystem::create_directories throws when it cannot create the folder.
  if (!o.dumpDir.empty()) std::filesystem::create_directories(o.dumpDir);
  VideoServer server(o);
  std::string error;
  if (!server.Listen(error)) {
    std::fprintf(stderr, "qvsim video: %s (choose another --port or --bind)\n", error.c_str());
    return 1;
  }
  // The handlers are installed only after Listen succeeds, so until then SIGINT and SIGTERM keep
  // their default action.
  g_wakeFd = server.wakeFd();
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A write to a closed client socket then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  // server.port() is the port actually bound, so --port 0 prints the port that was taken.
  std::printf("qvsim video: listening on %s:%d (%d cameras, table mode %d, %s)\n", o.bind.c_str(), server.port(),
              o.cameras, o.tableMode, o.osType.c_str());
  // Flushed so that a process reading stdout through a pipe gets the line before Run blocks.
  std::fflush(stdout);
  // Run returns after a signal, once Stop has joined every connection thread; the server's
  // destructor then closes the descriptors.
  server.Run();
  return 0;
}

}  // namespace qvsim
