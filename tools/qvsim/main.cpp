// qvsim: simulated peers of the client: a video server, a recording server ("Network Image
// Provider") and the relay that finds recording servers by device id.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/exit_codes.h"

namespace qvsim {
int RunVideo(int argc, char** argv);
int RunNip(int argc, char** argv);
int RunRelay(int argc, char** argv);
}  // namespace qvsim

namespace {

// One subcommand: the name typed after qvsim, the entry point that gets the remaining arguments,
// and a line for the usage text.
struct Peer {
  const char* name;
  int (*run)(int, char**);
  const char* what;
};

// Only peers compiled in are listed. The trailing null entry keeps the array non-empty when none
// is compiled in, and every loop skips it by its null name.
constexpr Peer kPeers[] = {
#ifdef QVSIM_HAVE_VIDEO
    {"video", qvsim::RunVideo, "a video server: picture stream, pages and commands"},
#endif
#ifdef QVSIM_HAVE_NIP
    {"nip", qvsim::RunNip, "a recording server answering searches and record requests"},
#endif
#ifdef QVSIM_HAVE_RELAY
    {"relay", qvsim::RunRelay, "the relay that finds recording servers by device id"},
#endif
    {nullptr, nullptr, nullptr},
};

void Usage(std::FILE* out) {
  std::fprintf(out, "usage: qvsim <peer> [options]   (qvsim <peer> --help for its options)\n\npeers:\n");
  for (const Peer& p : kPeers)
    if (p.name) std::fprintf(out, "  %-6s %s\n", p.name, p.what);
  std::fprintf(out, "\n%s\n", qv::kExitCodesHelp);
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument, usage goes to stderr and the usage exit code is returned. An explicit --help
  // or -h prints to stdout and succeeds.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? qv::kExitUsage : qv::kExitOk;
  }
  for (const Peer& p : kPeers)
    if (p.name && std::string_view(argv[1]) == p.name) return p.run(argc - 1, argv + 1);
  std::fprintf(stderr, "qvsim: unknown peer \"%s\"\n", argv[1]);
  Usage(stderr);
  return qv::kExitUsage;
}
