// mirado-host: the live-view control's host on this machine. Serves ovalink.js and the browser
// side on the loopback address and runs one control per page over a WebSocket; with --headless
// runs one control from parameters without a browser.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/exit_codes.h"
#include "mirado/host/headless.h"
#include "mirado/host/listener.h"
#include "mirado/host/shared_state.h"
#include "mirado/host/static_files.h"

namespace {

// Set from the signal handler in headless mode and passed to RunHeadless. It is atomic so that the
// handler's store is seen by other threads.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

// Uses the folder of the running executable, read from /proc/self/exe, and falls back to the
// working directory when that link cannot be read.
std::filesystem::path ProgramDir() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : self.parent_path();
}

// Runs the host on this thread until SIGINT or SIGTERM, then ends the open controls and waits for
// their teardown. The inner block destroys the io_context and the listener only after Join has
// returned.
int RunServer(qv::host::HostOptions options) {
  using namespace qv::host;
  auto state = std::make_shared<SharedState>(options);
  {
    // The concurrency hint of 1 matches the single thread that calls run() below.
    net::io_context ioc(1);
    error_code ec;
    const auto address = net::ip::make_address(options.bind, ec);
    if (ec || !address.is_loopback()) {
      std::fprintf(stderr, "mirado-host: %s is not a loopback address; the host only listens on this machine\n",
                   options.bind.c_str());
      return qv::kExitUsage;
    }
    auto listener = std::make_shared<Listener>(ioc, tcp::endpoint(address, static_cast<unsigned short>(options.port)),
                                               state, ec);
    if (ec) {
      std::fprintf(stderr, "mirado-host: cannot listen on %s:%d: %s (choose another --port)\n", options.bind.c_str(),
                   options.port, ec.message().c_str());
      return 1;
    }
    state->SetPort(listener->port());
    listener->Run();
    net::signal_set signals(ioc, SIGINT, SIGTERM);
    // The handler captures by reference and can only run inside ioc.run() within this block, so
    // listener and ioc still exist when it runs. ioc.stop makes run() return even while sessions
    // are still open.
    signals.async_wait([&](error_code, int) {
      listener->Stop();
      ioc.stop();
    });
    std::printf("mirado-host: listening on http://%s:%d/ (ovalink.js at http://%s:%d/ovalink.js; web files from %s)\n",
                options.bind.c_str(), listener->port(), options.bind.c_str(), listener->port(),
                options.webRoot.c_str());
    for (const auto& origin : options.allowedOrigins) std::printf("mirado-host: pages from %s may create controls\n", origin.c_str());
    std::fflush(stdout);
    ioc.run();
    // Once run() has returned, no network handler runs, which is the precondition of EndSessions.
    std::printf("mirado-host: stopping %d control(s)\n", state->liveSessions.load());
    std::fflush(stdout);
    state->EndSessions();  // each page's control to the teardown thread
    state->Join();         // their stop sequences, while the network objects still exist
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "The live-view control's host: serves ovalink.js to web pages on this machine and runs one control per page "
      "(one session with its video server) over a WebSocket. With --headless it runs one control from parameters "
      "without a browser, for example to record on a machine with no screen.",
      "mirado-host");
  qv::host::HostOptions host;
  std::vector<std::string> params;
  qv::host::HeadlessOptions headless;
  std::string webRoot;
  bool runHeadless = false;
  // CLI::Range rejects ports outside 0-65535 before the value is narrowed to unsigned short in
  // RunServer.
  app.add_option("--port", host.port, "TCP port 0-65535 on 127.0.0.1 (0: any free port, printed)")
      ->check(CLI::Range(0, 65535))->capture_default_str();
  app.add_option("--bind", host.bind, "loopback address to listen on")->capture_default_str();
  app.add_option("--allow-origin", host.allowedOrigins,
                 "an origin (scheme://host:port) whose pages may create controls, besides the host's own; repeatable");
  app.add_option("--web-root", webRoot, "folder of ovalink.js and the demo page (default: found next to the program)");
  app.add_flag("--headless", runHeadless, "run one control without a browser");
  app.add_option("--param", params,
                 "Name=Value of a control parameter (with --headless); repeatable. The environment variable "
                 "MIRADO_PARAM_Name=Value gives one as well, out of sight of other users (for UserPWD)");
  app.add_option("--record", headless.record, "cameras to record by hand (with --headless), e.g. 1,2")
      ->delimiter(',')
      ->check(CLI::Range(1, 6));
  app.add_option("--seconds", headless.seconds, "stop cleanly after this many seconds (with --headless)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--progress", headless.progressSeconds,
                 "seconds between progress lines: pictures per camera, free frame buffers, cameras saving (with "
                 "--headless)")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  app.footer(std::string(qv::kExitCodesHelp) + ", 1 the host or the headless control failed");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return qv::UsageExitCode(app.exit(e));
  }
  // A write to a closed socket then returns an error instead of ending the process with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // One line per event reaches a log (the journal, a pipe) as it happens, not when a buffer fills.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  if (runHeadless) {
    // The environment's parameters first: one given on the command line as well wins.
    headless.params = qv::host::ParamsFromEnvironment(environ);
    // Each --param must contain Name=Value, and the first malformed one ends the program with the
    // usage code.
    for (const auto& p : params) {
      std::pair<std::string, std::string> split;
      if (!qv::host::SplitParam(p, split)) {
        std::fprintf(stderr, "mirado-host: --param %s: write Name=Value\n", p.c_str());
        return qv::kExitUsage;
      }
      headless.params.push_back(std::move(split));
    }
    struct sigaction sa{};
    // In headless mode the signals only set g_stop, leaving the shutdown to RunHeadless.
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    return qv::host::RunHeadless(headless, g_stop);
  }
  // Options that only apply to headless mode are a usage error without --headless. --progress is
  // tested by count because it has a default value that cannot tell whether it was given.
  if (!params.empty() || !headless.record.empty() || headless.seconds || app.count("--progress")) {
    std::fprintf(stderr, "mirado-host: --param, --record, --seconds and --progress need --headless\n");
    return qv::kExitUsage;
  }
  // An explicit --web-root that lacks ovalink.js also yields an empty path, so the error names
  // that folder.
  host.webRoot = qv::host::FindWebRoot(webRoot, ProgramDir());
  if (host.webRoot.empty()) {
    std::fprintf(stderr, "mirado-host: no folder with ovalink.js found%s; give it with --web-root\n",
                 webRoot.empty() ? "" : (" at " + webRoot).c_str());
    return qv::kExitUsage;
  }
  return RunServer(host);
}
