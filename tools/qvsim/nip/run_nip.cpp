// `qvsim nip`: a recording server ("Network Image Provider") for the player to talk to.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "common/exit_codes.h"
#include "player/app/model_table.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qvsim {
namespace {

// Resolves the program's own executable through /proc and returns its folder, or "." if the link
// cannot be read. The default model table is looked for in this folder.
std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : self.parent_path();
}

// sigwait only works for signals that are already blocked, which RunNip does before any server
// thread starts. The signal number is returned.
int WaitForSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  int sig = 0;
  sigwait(&set, &sig);
  return sig;
}

}  // namespace

int RunNip(int argc, char** argv) {
  CLI::App app{"A simulated recording server (\"Network Image Provider\"): answers login, configuration,\n"
               "search, continued search and record requests from recordings on disk. A search applies each\n"
               "condition whole, as the player does when it reads the recordings itself: server, camera and\n"
               "media type; weekdays, date, daily time windows (local time) and the input and motion bits.",
               "qvsim nip"};
  NipOptions options;
  std::filesystem::path store, models;
  std::vector<std::string> faults;
  app.add_option("--store", store,
                 "folder of recordings: a store written by the control (server folders with REC_nnnn.fjp/.idx)\n"
                 "or an exported folder (rvs_qv.cfg, recordings in fimage/fi_NNNN.*)")
      ->required();
  app.add_option("--port", options.port, "TCP port 0-65535 to listen on; 0 picks a free one (printed)")
      ->check(CLI::Range(0, 65535))->default_val(0);
  app.add_option("--bind", options.bind, "IPv4 address to listen on")->default_val("127.0.0.1");
  app.add_option("--user", options.user, "the only user name a login accepts (default: any)");
  app.add_option("--password", options.password, "the password that goes with --user");
  app.add_option("--version", options.version, "protocol version major in replies")->check(CLI::IsMember({2, 3}))->default_val(3);
  app.add_option("--models", models, "model table that filters the servers of rvs_qv.cfg (default: qv_model.txt next to qvsim)");
  app.add_option("--fault", faults, "misbehave: refuse-login, close-mid-reply, oversized, count-1024, stall (repeatable)")
      ->check(CLI::IsMember({"refuse-login", "close-mid-reply", "oversized", "count-1024", "stall"}));
  // Exit code 1 is added to the shared exit-code help text.
  app.footer(std::string(qv::kExitCodesHelp) + ", 1 the store cannot be read or the server cannot start");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return qv::UsageExitCode(app.exit(e));
  }
  // Every name has passed the IsMember check, so ParseNipFault finds it. Repeated names collapse
  // in the set.
  for (const std::string& f : faults) options.faults.insert(*ParseNipFault(f));

  // A default table that fails to load leaves the servers unfiltered. A table named with --models
  // that fails to load ends the program.
  std::optional<qv::player::ModelTable> table;
  const auto modelPath = qv::player::ModelTablePath(ProgramFolder(), models);
  if (auto t = qv::player::LoadModelTable(modelPath)) table = std::move(*t);
  else if (!models.empty()) {
    std::fprintf(stderr, "qvsim nip: cannot load the model table %s; check the path\n", modelPath.c_str());
    return 1;
  }
  auto loaded = NipStore::Load(store, table ? &*table : nullptr);
  if (!loaded) {
    std::fprintf(stderr, "qvsim nip: %s; give --store a folder of recordings\n", loaded.error().message.c_str());
    return 1;
  }
  // The counts are taken here because the store is moved into the server next.
  const std::size_t servers = loaded->servers().size(), files = loaded->files().size();
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any thread starts, so they all inherit it
  auto server = NipServer::Start(std::move(*loaded), options);
  if (!server) {
    std::fprintf(stderr, "qvsim nip: %s; choose another --port\n", server.error().message.c_str());
    return 1;
  }
  // The port printed is the one actually bound, which is what the user needs when --port 0 is
  // given.
  std::printf("qvsim nip: serving %s on %s:%u (%zu video servers, %zu recording files)\n", store.c_str(),
              options.bind.c_str(), (*server)->port(), servers, files);
  std::fflush(stdout);
  // The main thread blocks until SIGINT or SIGTERM and then stops the server, which ends the
  // connections and waits for them.
  WaitForSignal();
  (*server)->Stop();
  return 0;
}

}  // namespace qvsim
