// qvsim's command lines: every usage error exits 2 with a message, ports outside 0-65535 are
// refused instead of wrapping to another port, and each --help names the exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/test_process.h"

namespace qvsim {
namespace {

using qv::testing::RunProgram;

TEST(QvsimCommandLine, UsageErrorsExitTwoAndPortsAreRangeChecked) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } const cases[] = {
      {{"video", "--port", "99999"}, "--port"},
      {{"video", "--port", "-5"}, "--port"},
      {{"video", "--cameras", "9"}, "--cameras"},
      {{"nip", "--store", "/nonexistent", "--port", "99999"}, "--port"},
      {{"nip", "--store", "/nonexistent", "--port", "-5"}, "--port"},
      {{"nip"}, "--store"},
      {{"relay", "--port", "70000"}, "--port"},
      {{"relay", "--port", "-5"}, "--port"},
      {{"relay", "--map", "nonsense"}, "--map"},
      {{"no-such-peer"}, "unknown peer"},
      {{}, "usage: qvsim"},
  };
  for (const Case& c : cases) {
    const auto run = RunProgram("qvsim", c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(run.exitCode, 2) << what << ": " << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << what << ": " << run.out << run.err;
  }
  for (const char* peer : {"video", "nip", "relay"}) {
    const auto help = RunProgram("qvsim", {peer, "--help"});
    EXPECT_EQ(help.exitCode, 0) << peer;
    EXPECT_NE(help.out.find("2 usage error"), std::string::npos) << peer << ": " << help.out;
  }
}

}  // namespace
}  // namespace qvsim
