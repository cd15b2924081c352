// player-cli as a user runs it: against qvsim peers, exported folders and single recordings,
// with every written picture checked by djpeg.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "player/cli/cli_commands.h"
#include "player/test_process.h"
#include "player/test_recordings.h"
#include "tools/qvsim/nip/nip_server.h"
#include "tools/qvsim/relay/relay_server.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunProgram;

// djpeg decodes the file: the picture of a test record is 32 x 24.
bool DecodesAsPicture(const fs::path& file) {
  // Only the first 20 bytes of djpeg's PNM output are read. The header "P6\n32 24\n" shows that
  // the file decoded into a 32 x 24 colour picture.
  const std::string command = "djpeg -pnm " + file.string() + " 2>/dev/null | head -c 20";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  char buf[32] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
  ::pclose(pipe);
  return std::string(buf, n).starts_with("P6\n32 24\n");
}

class CliTest : public ::testing::Test {
 protected:
  // Every test gets its own fresh folder, so files from one test do not leak into another.
  void SetUp() override { root_ = testing::FreshFolder("cli"); }
  fs::path root_;
};

// qvsim nip is started on port 0 and reports the port it actually took, so Port() > 0 means it is
// listening. The store it serves holds site 7, and it requires user admin with password pw.
TEST_F(CliTest, SitesOfASimulatedServer) {
  testing::WriteRecordedStore(root_ / "recorded", "0000df", 7, 4);
  testing::BackgroundProgram nip("qvsim", {"nip", "--store", (root_ / "recorded").string(), "--port", "0",
                                           "--user", "admin", "--password", "pw"});
  ASSERT_GT(nip.Port(), 0) << nip.firstLine();
  const std::string server = "127.0.0.1:" + std::to_string(nip.Port());

  auto run = RunProgram("player-cli", {"sites", "nip://admin:pw@" + server, "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const json report = json::parse(run.out);
  ASSERT_EQ(report["sites"].size(), 1u);
  EXPECT_EQ(report["sites"][0]["siteId"], 7);
  EXPECT_EQ(report["sites"][0]["name"], "Lobby");
  EXPECT_EQ(report["sites"][0]["cameras"].size(), 2u);

  run = RunProgram("player-cli", {"sites", "nip://admin:pw@" + server});
  EXPECT_NE(run.out.find("site 7  \"Lobby\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("camera 2  \"Yard\""), std::string::npos) << run.out;

  // A wrong password is refused with exit 1 and the server's access error on stderr.
  run = RunProgram("player-cli", {"sites", "nip://admin:wrong@" + server});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "player-cli: Access Error: Unauthorized\n");
  EXPECT_EQ(nip.Stop(), 0);  // ends cleanly on SIGTERM

  // Once the server has stopped, the connection fails, and with --json the error is still reported
  // as JSON on stdout.
  run = RunProgram("player-cli", {"sites", "nip://" + server, "--json"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(json::parse(run.out)["error"], "Unable to connect to Network Image Provider");
}

TEST_F(CliTest, SitesThroughTheRelay) {
  testing::WriteRecordedStore(root_, "0000df", 1, 2);
  auto store = qvsim::NipStore::Load(root_, nullptr);
  ASSERT_TRUE(store);
  auto nip = qvsim::NipServer::Start(std::move(*store), {});
  ASSERT_TRUE(nip);
  testing::BackgroundProgram relay("qvsim", {"relay", "--port", "0", "--map",
                                             "0011223344aa=127.0.0.1:" + std::to_string((*nip)->port())});
  ASSERT_GT(relay.Port(), 0) << relay.firstLine();
  const std::string relayHost = "127.0.0.1:" + std::to_string(relay.Port());
  // The id is given in upper case but matches the lower-case mapping. The reported server port is
  // the nip server's, found through the relay.
  auto run = RunProgram("player-cli", {"sites", "nip://", "--relay", relayHost, "--relay-id", "0011223344AA", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(json::parse(run.out)["server"]["port"], (*nip)->port());
  // An id missing from the relay map fails with exit 1.
  run = RunProgram("player-cli", {"sites", "nip://", "--relay", relayHost, "--relay-id", "0011223344ab"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("is not found in QLNK Server"), std::string::npos) << run.err;
}

TEST_F(CliTest, FramesFromEachKindOfSource) {
  testing::WriteExportedFolder(root_ / "export", {{3, "Gate", 0x04, {"In", "Out"}}}, 3);
  const fs::path recording = testing::WriteRecordedStore(root_ / "recorded", "0000df", 1, 2) / "REC_0000.idx";
  auto store = qvsim::NipStore::Load(root_ / "export", nullptr);
  ASSERT_TRUE(store);
  auto nip = qvsim::NipServer::Start(std::move(*store), {});
  ASSERT_TRUE(nip);

  // catalogue reads the exported folder's configuration and lists its server and its single file,
  // whose id is 0x02000001.
  auto run = RunProgram("player-cli", {"catalogue", (root_ / "export" / "rvs_qv.cfg").string(), "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const json catalogue = json::parse(run.out);
  EXPECT_EQ(catalogue["servers"][0]["siteId"], 3);
  ASSERT_EQ(catalogue["files"].size(), 1u);
  EXPECT_EQ(catalogue["files"][0]["fileId"], 0x02000001);

  const struct {
    std::string source;
    // The same record is fetched four ways: over nip from the export store, through the catalogue
    // path just printed, from the recording's .idx and from its .fjp. Each must carry a valid
    // signature and decode.
    std::string fileId;
  } sources[] = {
      {"nip://127.0.0.1:" + std::to_string((*nip)->port()), "0x02000001"},
      {catalogue["catalogue"].get<std::string>(), "0x02000001"},
      {recording.string(), "0"},
      {fs::path(recording).replace_extension(".fjp").string(), "0"},
  };
  for (const auto& s : sources) {
    const fs::path out = root_ / "frame.jpg";
    fs::remove(out);
    run = RunProgram("player-cli", {"frame", s.source, s.fileId, "0", "--out", out.string(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << s.source << run.out << run.err;
    EXPECT_EQ(json::parse(run.out)["record"]["signature"], true);
    EXPECT_TRUE(DecodesAsPicture(out)) << s.source;
  }
}

TEST_F(CliTest, ManagedStoreThroughTheDriveMap) {
  const fs::path home = root_ / "home";
  fs::create_directories(home);
  std::ofstream(home / "drives.ini") << "[drives]\nC = " << (root_ / "c").string() << "\nD = " << (root_ / "d").string() << "\n";
  // Recording 12 is written under D's Manager folder with one default record, and then an event
  // with payload {9, 8, 7} is appended. AppendEvent returns the offset to pass to frame with
  // --event.
  testing::RecordingWriter w(root_ / "d" / "REDO_STORAGE" / "Manager", 12);
  w.Append(testing::FrameSpec{});
  const uint32_t event = testing::AppendEvent(root_ / "d" / "REDO_STORAGE" / "Manager" / "REC_0012", {9, 8, 7});
  const std::vector<std::string> env{"QV_HOME=" + home.string()};
  const std::string out = (root_ / "frame.jpg").string();
  auto run = RunProgram("player-cli", {"frame", "C:\\cfg\\SavedList.bin", "0x0300000c", "0", "--out", out}, env);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(DecodesAsPicture(out));
  // With --event, the offset points at the event instead of a picture; its written size is
  // expected to be 23 bytes.
  run = RunProgram("player-cli", {"frame", "C:\\cfg\\SavedList.bin", "0x0300000c", std::to_string(event), "--event",
                                  "--out", out, "--json"}, env);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(json::parse(run.out)["bytes"], 23);
  // A file id the catalogue cannot place fails with exit 1 and "Image Not Found".
  run = RunProgram("player-cli", {"frame", "C:\\cfg\\SavedList.bin", "0x0300000d", "0", "--out", out}, env);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "player-cli: Image Not Found\n");
}

// Exit 2 marks arguments rejected before any work is done. Exit 1 marks a failure while loading
// the model table or the folder configuration.
TEST_F(CliTest, BadArgumentsAndMissingModelTable) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string text;
  } cases[] = {
      {{"sites", "http://host:80"}, 2, "nip://"},
      {{"sites", "nip://host:0"}, 2, "is not a port"},
      {{"frame", "/x/picture.png", "0", "0", "--out", "/tmp/x"}, 2, "is not nip://"},
      {{"frame", "/x/REC_0000.fjp", "zz", "0", "--out", "/tmp/x"}, 2, "is not a file id"},
      {{"sites", "nip://h:1", "--models", "/nonexistent/qv_model.txt"}, 1, "qv model configuration loading error"},
      {{"catalogue", "/nonexistent/rvs_qv.cfg"}, 1, "cannot read the folder configuration"},
  };
  for (const Case& c : cases) {
    const auto run = RunProgram("player-cli", c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1];
    EXPECT_NE(run.err.find(c.text), std::string::npos) << c.args[1] << ": " << run.err;
  }
  // --help exits 0 for player-cli and for both qvsim modes.
  EXPECT_EQ(RunProgram("player-cli", {"--help"}).exitCode, 0);
  EXPECT_EQ(RunProgram("qvsim", {"nip", "--help"}).exitCode, 0);
  EXPECT_EQ(RunProgram("qvsim", {"relay", "--help"}).exitCode, 0);
}

TEST(CliParsing, NipUrls) {
  // The user name ends at the first ':', so the password keeps any later colons.
  auto u = cli::ParseNipUrl("nip://user:pa:ss@host.example:7000", false);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->user, "user");
  EXPECT_EQ(u->password, "pa:ss");
  EXPECT_EQ(u->host, "host.example");
  EXPECT_EQ(u->port, 7000);
  // An empty host after '@' is accepted only when the second argument is true.
  EXPECT_TRUE(cli::ParseNipUrl("nip://u:p@", true));
  EXPECT_FALSE(cli::ParseNipUrl("nip://u:p@", false));
  // File ids are taken as hexadecimal with a 0x prefix of either letter case, or as decimal. A
  // bare prefix and negative numbers are rejected.
  EXPECT_EQ(cli::ParseFileId("0x0300000C"), 0x0300000Cu);
  EXPECT_EQ(cli::ParseFileId("12"), 12u);
  EXPECT_FALSE(cli::ParseFileId("0x"));
  EXPECT_FALSE(cli::ParseFileId("-1"));
}

}  // namespace
}  // namespace qv::player
