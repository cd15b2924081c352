// player-cli search on each kind of source: an exported folder, a recording of the control and
// qvsim nip; the rows, the play-list files and the argument errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "player/test_process.h"
#include "player/test_recordings.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunProgram;

// Search puts "search" in front of the arguments, appends --json and checks the exit code. It
// parses with exceptions off, so output that is not JSON gives a value that fails is_object
// instead of throwing.
class CliSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::FreshFolder("cli");
    env_ = {"QV_HOME=" + (root_ / "home").string(), "TZ=UTC"};
  }
  json Search(std::vector<std::string> args, int exitCode = 0) {
    args.insert(args.begin(), "search");
    args.push_back("--json");
    const auto run = RunProgram("player-cli", args, env_);
    EXPECT_EQ(run.exitCode, exitCode) << run.out << run.err;
    return json::parse(run.out, nullptr, false);
  }
  fs::path root_;
  std::vector<std::string> env_;
};

// One source of each kind: the exported folder's cfg (mode 2), a recording's index (mode 3) and a
// nip server over the same recorded store (mode 1). Row names differ by source, with S1/C1 coming
// from the recording and Lobby/Door from nip.
TEST_F(CliSearchTest, RowsAndPlayListsFromEachKindOfSource) {
  testing::WriteExportedFolder(root_ / "export", {{3, "Gate", 0x04, {"In", "Out"}}}, 3);
  const fs::path recorded = testing::WriteRecordedStore(root_ / "recorded", "0000df", 1, 4);
  auto store = qvsim::NipStore::Load(root_ / "recorded", nullptr);
  ASSERT_TRUE(store);
  auto nip = qvsim::NipServer::Start(std::move(*store), {});
  ASSERT_TRUE(nip);
  const struct {
    std::string source;
    int mode;
    std::vector<std::tuple<int, int, std::string, std::string, int>> rows;  // server, camera, names, frames
  } cases[] = {
      {(root_ / "export" / "rvs_qv.cfg").string(), 2, {{3, 1, "Gate", "In", 3}}},
      {(recorded / "REC_0000.idx").string(), 3, {{1, 1, "S1", "C1", 2}, {1, 2, "S1", "C2", 2}}},
      {"nip://127.0.0.1:" + std::to_string((*nip)->port()), 1, {{1, 1, "Lobby", "Door", 2}, {1, 2, "Lobby", "Yard", 2}}},
  };
  for (const auto& c : cases) {
    const json r = Search({c.source, "--playlists", (root_ / "pl").string()});
    ASSERT_TRUE(r.is_object()) << c.source;
    EXPECT_EQ(r["mode"], c.mode);
    EXPECT_EQ(r["status"], "Search is Finished.");
    ASSERT_EQ(r["rows"].size(), c.rows.size()) << r.dump();
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const json& row = r["rows"][i];
      const auto& [server, camera, serverName, cameraName, frames] = c.rows[i];
      // Channels are numbered by row order.
      EXPECT_EQ(row["channel"], i == 0 ? "CH01" : "CH02");
      EXPECT_EQ(row["server"], server);
      EXPECT_EQ(row["camera"], camera);
      EXPECT_EQ(row["serverName"], serverName);
      EXPECT_EQ(row["cameraName"], cameraName);
      EXPECT_EQ(row["frames"], frames);
      // Each row's play-list file holds 24 bytes per frame it lists, for example 72 bytes for the
      // export's 3 frames.
      EXPECT_EQ(fs::file_size(row["playlist"].get<std::string>()), static_cast<uintmax_t>(24 * frames));
    }
    // Start times are compared only for file sources; the nip rows are not checked.
    if (c.mode != 1) {
      EXPECT_EQ(r["rows"][0]["start"], "2024/05/06 07:08:09");
    }
  }
}

TEST_F(CliSearchTest, LocalManagerStoreThroughTheDriveMapSearchedAndPlayed) {
  const fs::path home = root_ / "home";
  fs::create_directories(home);
  // drives.ini maps the drive letters C and D onto folders under the test root, so Windows-style
  // paths resolve into them.
  std::ofstream(home / "drives.ini") << "[drives]\nC = " << (root_ / "c").string() << "\nD = " << (root_ / "d").string() << "\n";
  // Two recording files on drive D, the catalogue on drive C.
  for (int number : {12, 13}) {
    // Recordings 12 and 13 on drive D each hold 3 records of site 2; writeTime is offset by
    // number*10+i so that no two records share a time.
    testing::RecordingWriter w(root_ / "d" / "REDO_STORAGE" / "Manager", number);
    for (int i = 0; i < 3; ++i) {
      testing::FrameSpec spec;
      spec.site = 2;
      spec.writeTime += static_cast<uint32_t>(number * 10 + i);
      w.Append(spec);
    }
  }
  fs::create_directories(root_ / "c" / "cfg");
  const uint8_t catalogue[] = {2, 0, 0, 0, 12, 0, 0, 3, 13, 0, 0, 3};
  std::ofstream(root_ / "c" / "cfg" / "SavedList.bin", std::ios::binary).write(reinterpret_cast<const char*>(catalogue), sizeof catalogue);
  const json r = Search({"C:\\cfg\\SavedList.bin", "--server", "2"});
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["mode"], 2);
  EXPECT_EQ(r["hits"], 6);
  ASSERT_EQ(r["rows"].size(), 1u);
  EXPECT_EQ(r["rows"][0]["frames"], 6);
  const auto play = RunProgram("player-cli", {"play", "C:\\cfg\\SavedList.bin", "--server", "2", "--camera", "1", "--speed", "8", "--json"}, env_);
  ASSERT_EQ(play.exitCode, 0) << play.out << play.err;
  const json p = json::parse(play.out);
  ASSERT_EQ(p["frames"].size(), 6u);
  for (const json& f : p["frames"]) EXPECT_TRUE(f["found"].get<bool>()) << f.dump();
}

TEST_F(CliSearchTest, TimeRangeConditionsPagesAndErrors) {
  testing::RecordingWriter w(root_, 0);
  for (int i = 0; i < 30; ++i) {
    testing::FrameSpec spec;
    // Thirty records sit one minute apart from 10:00 UTC, and every third one (i = 0, 3, ... 27)
    // carries motion 0x02.
    spec.writeTime = 1714989600 + static_cast<uint32_t>(i * 60);  // 10:00, 10:01 ... 10:29 UTC
    spec.motion = i % 3 == 0 ? 0x02 : 0;
    w.Append(spec);
  }
  const std::string idx = w.IndexPath().string();
  // Both ends of the range are inclusive: 10:05 through 10:14 gives i = 5..14, which is 10 hits.
  json r = Search({idx, "--from", "2024-05-06 10:05", "--to", "2024-05-06 10:14"});
  EXPECT_EQ(r["hits"], 10);
  EXPECT_EQ(r["rows"][0]["start"], "2024/05/06 10:05:00");
  // Inside 10:20 to 10:29, only the motion records with i divisible by 3 remain.
  r = Search({idx, "--condition", "[-1:-1][][10:20~10:29][M2][]"});
  EXPECT_EQ(r["hits"], 3);  // 10:21, 10:24, 10:27
  // The motion filter matches records, but none of them belong to server 0 camera 2, so the result
  // is zero.
  r = Search({idx, "--condition", "[-1:-1][][][M2][]", "--server", "0", "--camera", "2"});
  EXPECT_EQ(r["hits"], 0);
  // Without --json the summary and rows are printed as text, and the recording's server appears as
  // S0.
  const auto text = RunProgram("player-cli", {"search", idx, "--condition", "[0:1][][10:00~10:01][][]"}, env_);
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("Search is Finished. Page 1: 2 hits"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("CH01     S0"), std::string::npos) << text.out;

  // Each malformed argument is a usage error with exit 2, and its reason is printed on stderr.
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } const bad[] = {
      {{"search", idx, "--condition", "[x]"}, "is not a search condition"},
      {{"search", idx, "--from", "05-06 10:00"}, "--from and --to go together"},
      {{"search", idx, "--from", "May 6", "--to", "05-06 10:00"}, "times are written"},
      {{"search", "/x/picture.png"}, "is not nip://"},
  };
  for (const Case& c : bad) {
    const auto run = RunProgram("player-cli", c.args, env_);
    EXPECT_EQ(run.exitCode, 2) << c.args[1];
    EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
  }
  // A missing index file is a runtime failure (exit 1), not a usage error.
  const auto missing = RunProgram("player-cli", {"search", (root_ / "none.idx").string()}, env_);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Unable to search."), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace qv::player
