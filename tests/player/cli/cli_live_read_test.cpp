// A recording read while the control still writes it: the recorder (mirado-probe --record on a
// simulated video server) appends records and their index entries while player-cli searches and
// plays the same pair over and over. Every run sees only whole records: each frame it shows
// decodes, and the number of frames found never goes down.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

#include "player/test_process.h"
#include "player/test_recordings.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunProgram;

int DecodedFrames(const fs::path& folder) {
  int decoded = 0;
  for (const auto& f : fs::directory_iterator(folder)) {
    const std::string command = "djpeg -outfile /dev/null '" + f.path().string() + "' 2>/dev/null";
    if (std::system(command.c_str()) == 0) ++decoded;
  }
  return decoded;
}

TEST(CliLiveReadTest, SearchAndPlayWhileTheRecorderWrites) {
  const fs::path root = testing::FreshFolder("live");
  testing::BackgroundProgram video("qvsim", {"video", "--port", "0", "--cameras", "2", "--fps", "30"});
  ASSERT_GT(video.Port(), 0) << video.firstLine();
  const std::string home = "QV_HOME=" + (root / "home").string();
  std::atomic<bool> recording{true};
  testing::ProgramRun recorder;
  std::thread writer([&] {
    recorder = RunProgram("mirado-probe", {"127.0.0.1:" + std::to_string(video.Port()), "--cameras", "1,2", "--record",
                                           "--seconds", "4"}, {home});
    recording = false;
  });
  const fs::path folder = root / "home" / "drives" / "C" / "Storage" / "3A4B5C";
  const fs::path index = folder / "REC_0000.idx";
  const std::vector<std::string> env{home, "TZ=UTC"};
  int lastHits = 0, runs = 0;
  while (recording) {
    std::error_code ec;
    if (fs::file_size(index, ec) == 0 || ec) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the first entry is not written yet
      continue;
    }
    const auto search = RunProgram("player-cli", {"search", index.string(), "--json"}, env);
    ASSERT_EQ(search.exitCode, 0) << search.out << search.err;
    const json found = json::parse(search.out);
    const int hits = found["hits"].get<int>();
    EXPECT_GE(hits, lastHits);
    lastHits = hits;
    if (found["rows"].empty()) continue;
    const std::string server = std::to_string(found["rows"][0]["server"].get<int>());
    const std::string camera = std::to_string(found["rows"][0]["camera"].get<int>());
    const fs::path frames = root / ("frames" + std::to_string(runs++));
    const auto play = RunProgram("player-cli", {"play", index.string(), "--server", server, "--camera", camera, "--speed", "8",
                                                "--frames-out", frames.string(), "--json"}, env);
    ASSERT_EQ(play.exitCode, 0) << play.out << play.err;
    const json shown = json::parse(play.out);
    EXPECT_TRUE(shown["messages"].empty()) << play.out;
    // Every frame the run found was whole: each written picture decodes.
    EXPECT_EQ(DecodedFrames(frames), static_cast<int>(shown["frames"].size()));
  }
  writer.join();
  ASSERT_EQ(recorder.exitCode, 0) << recorder.out << recorder.err;
  EXPECT_GE(runs, 2) << "the reader ran while the recorder wrote";
  const auto last = RunProgram("player-cli", {"search", index.string(), "--json"}, env);
  EXPECT_GE(json::parse(last.out)["hits"].get<int>(), lastHits);
}

}  // namespace
}  // namespace qv::player
