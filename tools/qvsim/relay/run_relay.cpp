// `qvsim relay`: the QLNK relay that tells the player where a recording server is.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>

#include "common/exit_codes.h"
#include "tools/qvsim/relay/relay_server.h"

namespace qvsim {

int RunRelay(int argc, char** argv) {
  CLI::App app{"A simulated QLNK relay: checks the player's login digest and answers device-id lookups.", "qvsim relay"};
  RelayOptions options;
  std::vector<std::string> mappings;
  // A port outside 0-65535 is a parse error.
  app.add_option("--port", options.port, "TCP port 0-65535 to listen on; 0 picks a free one (printed)")
      ->check(CLI::Range(0, 65535))->default_val(6001);
  app.add_option("--bind", options.bind, "IPv4 address to listen on")->default_val("127.0.0.1");
  // expected(1, -1) lets a single --map take several mappings.
  app.add_option("--map", mappings, "DEVICEID=HOST:PORT: where the recording server with that device id (12 hex digits) is")
      ->expected(1, -1);
  app.footer(std::string(qv::kExitCodesHelp) + ", 1 the relay cannot start");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the parse error, and its return value goes through
    // qv::UsageExitCode.
    return qv::UsageExitCode(app.exit(e));
  }
  // Mappings are checked after parsing, so that each error can name the --map at fault and show
  // the expected form.
  for (const std::string& m : mappings)
    if (auto ok = AddRelayMapping(options, m); !ok) {
      std::fprintf(stderr, "qvsim relay: --map %s: %s; write --map 0011223344AA=127.0.0.1:7000\n", m.c_str(),
                   ok.error().message.c_str());
      return qv::kExitUsage;
    }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any thread starts, so they all inherit it
  auto server = RelayServer::Start(options);
  if (!server) {
    std::fprintf(stderr, "qvsim relay: %s; choose another --port\n", server.error().message.c_str());
    return 1;
  }
  // With --port 0 this prints the port the kernel picked, read back from the service.
  std::printf("qvsim relay: listening on %s:%u (%zu device ids)\n", options.bind.c_str(), (*server)->port(),
              options.devices.size());
  std::fflush(stdout);
  int sig = 0;
  // sigwait takes the blocked SIGINT or SIGTERM on this thread; since no thread leaves them
  // unblocked, their default action never ends the process before Stop runs.
  sigwait(&set, &sig);
  (*server)->Stop();
  return 0;
}

}  // namespace qvsim
