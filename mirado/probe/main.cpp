// mirado-probe [user[:password]@]host[:port] [--server-id N] [--cameras 1,2] [--frames N]
//              [--pause TENS_OF_MS] [--out DIR] [--json] [--record [--seconds N]]
// mirado-probe HOST[:PORT] [--user U --password P] --ptz-check | --ptz CAMERA:LETTER:WEIGHT | --relays |
//              --release N | --camera-settings N | --root-login PASSWORD
#include <CLI/CLI.hpp>

#include "mirado/probe/probe.h"
#include "mirado/probe/probe_device.h"

int main(int argc, char** argv) {
  CLI::App app(
      "Asks a video server what it is (model, kernel, operating system, cameras, inputs, outputs, video "
      "standard, serial number, server id, time zone, names, rights), then receives pictures of the chosen "
      "cameras, prints one line per picture and saves each restored picture as a JPEG. The first thing to run "
      "against a new server.",
      "mirado-probe");
  qv::probe::ProbeOptions o;
  app.add_option("server", o.address, "[user[:password]@]host[:port] of the video server")->required();
  app.add_option("--server-id", o.serverId, "server index (ServerId) of the requests")->check(CLI::Range(0, 15))
      ->capture_default_str();
  app.add_option("--cameras", o.cameras, "camera numbers to receive, e.g. 1,2 (default: all)")
      ->delimiter(',')->check(CLI::Range(1, 6));
  app.add_option("--frames", o.frames, "pictures to receive in all")->check(CLI::Range(0, 100000))
      ->capture_default_str();
  app.add_option("--pause", o.pause, "pause between pictures, in tens of milliseconds")->check(CLI::Range(0, 10000))
      ->capture_default_str();
  app.add_option("--out", o.outDir, "folder to save the restored pictures in (created when missing)");
  app.add_flag("--json", o.json, "print the report as one JSON object");
  app.add_option("--key", o.streamKey, "stream key of servers that protect their pictures with one");
  app.add_option("--timeout", o.timeoutMs, "give up when no picture came for this many milliseconds")
      ->check(CLI::Range(100, 600000))->capture_default_str();
  auto* rec = app.add_flag("--record", o.record,
                           "record the pictures as the control does: disk manager in the control's configuration "
                           "folder ($QV_HOME/<Path - Config>-<server id>), default disk C of $QV_HOME/drives.ini, "
                           "REC_nnnn.fjp/.idx; prints the files written and the disk manager's counters");
  app.add_option("--seconds", o.seconds, "with --record: receive and record for this many seconds (default: until "
                                         "--frames pictures came)")
      ->check(CLI::Range(1, 86400))->needs(rec);
  qv::probe::DeviceOptions device;
  qv::probe::AddDeviceOptions(app, device);
  app.footer(qv::probe::kExitCodesText);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return qv::UsageExitCode(app.exit(e));
  }
  if (device.any()) return qv::probe::RunDeviceCommand(o.address, o.serverId, device, stdout, stderr);
  return qv::probe::RunProbe(o, stdout, stderr);
}
