// player-cli play through the real engine on each kind of source: every frame shown once in
// order (or backwards), the shown frames written as pictures djpeg reads, and the errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "player/test_process.h"
#include "player/test_recordings.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunProgram;

bool DecodesAsPicture(const std::string& file) {
  const std::string command = "djpeg -pnm " + file + " 2>/dev/null | head -c 20";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  char buf[32] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
  ::pclose(pipe);
  return std::string(buf, n).starts_with("P6\n32 24\n");
}

TEST(CliPlayTest, PlaysEachKindOfSourceFrameByFrame) {
  const fs::path root = testing::FreshFolder("play");
  const std::vector<std::string> env{"QV_HOME=" + (root / "home").string(), "TZ=UTC"};
  testing::WriteExportedFolder(root / "export", {{3, "Gate", 0x04, {"In"}}}, 5);
  const fs::path recorded = testing::WriteRecordedStore(root / "recorded", "0000df", 1, 8);
  auto store = qvsim::NipStore::Load(root / "recorded", nullptr);
  ASSERT_TRUE(store);
  auto nip = qvsim::NipServer::Start(std::move(*store), {});
  ASSERT_TRUE(nip);
  const struct {
    std::string source;
    int server, camera, frames;
  } cases[] = {
      {(root / "export" / "rvs_qv.cfg").string(), 3, 1, 5},
      {(recorded / "REC_0000.fjp").string(), 1, 2, 4},
      {"nip://127.0.0.1:" + std::to_string((*nip)->port()), 1, 1, 4},
  };
  for (const auto& c : cases) {
    for (const bool backward : {false, true}) {
      const fs::path frames = root / ("frames" + std::to_string(backward));
      fs::remove_all(frames);
      std::vector<std::string> args{"play", c.source, "--server", std::to_string(c.server), "--camera",
                                    std::to_string(c.camera), "--speed", "8", "--frames-out", frames.string(), "--json"};
      if (backward) args.push_back("--backward");
      const auto run = RunProgram("player-cli", args, env);
      ASSERT_EQ(run.exitCode, 0) << c.source << run.out << run.err;
      const json r = json::parse(run.out);
      EXPECT_EQ(r["items"], c.frames);
      ASSERT_EQ(r["frames"].size(), static_cast<std::size_t>(c.frames)) << c.source << run.out;
      for (int i = 0; i < c.frames; ++i) {
        const json& f = r["frames"][static_cast<std::size_t>(i)];
        EXPECT_EQ(f["position"], backward ? c.frames - 1 - i : i);
        EXPECT_TRUE(f["found"].get<bool>());
        EXPECT_TRUE(DecodesAsPicture(f["file"].get<std::string>())) << f["file"];
      }
      EXPECT_NE(r["frames"][0]["info"].get<std::string>().find("May 06,2024"), std::string::npos);
    }
  }
  // At a paced speed the text lines come one per frame, with the picture's information.
  const auto paced = RunProgram("player-cli", {"play", cases[1].source, "--server", "1", "--camera", "1"}, env);
  EXPECT_EQ(paced.exitCode, 0) << paced.err;
  EXPECT_EQ(std::count(paced.out.begin(), paced.out.end(), '\n'), 4) << paced.out;
  EXPECT_NE(paced.out.find("     0  2024/05/06 07:08:09  Lobby  Door  May 06,2024 07:08:09"), std::string::npos) << paced.out;

  const auto none = RunProgram("player-cli", {"play", cases[1].source, "--server", "9", "--camera", "1"}, env);
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "no frames of server 9 camera 1\n");
  const auto bad = RunProgram("player-cli", {"play", cases[1].source, "--server", "1"}, env);
  EXPECT_EQ(bad.exitCode, 2);  // a usage error: a required option is missing
}

// A shown frame that cannot be written is reported and ends the run with a failure, instead of
// being listed as written; the file ids each line gives fetch the same record with `frame`.
TEST(CliPlayTest, AFailedFrameWriteFailsAndLinesNameTheirRecords) {
  const fs::path root = testing::FreshFolder("play-write");
  const std::vector<std::string> env{"QV_HOME=" + (root / "home").string(), "TZ=UTC"};
  const fs::path recorded = testing::WriteRecordedStore(root / "recorded", "0000df", 1, 6);
  const std::string source = (recorded / "REC_0000.IDX").string();
  const fs::path frames = root / "frames";
  fs::create_directories(frames / "frame_000001_000001.jpg");  // a folder where the second picture goes
  const auto run = RunProgram("player-cli", {"play", source, "--server", "1", "--camera", "1", "--speed", "8",
                                             "--frames-out", frames.string(), "--json"}, env);
  EXPECT_EQ(run.exitCode, 1) << run.out;
  const json r = json::parse(run.out);
  ASSERT_EQ(r["frames"].size(), 1u) << run.out;
  EXPECT_NE(r["messages"].dump().find("cannot write"), std::string::npos) << run.out;

  const json& first = r["frames"][0];
  const auto fetched = RunProgram("player-cli", {"frame", source, std::to_string(first["fileId"].get<uint32_t>()),
                                                 std::to_string(first["offset"].get<int32_t>()), "--out",
                                                 (root / "again.jpg").string()}, env);
  ASSERT_EQ(fetched.exitCode, 0) << fetched.err;
  EXPECT_EQ(fs::file_size(root / "again.jpg"), fs::file_size(first["file"].get<std::string>()));
}

}  // namespace
}  // namespace qv::player
