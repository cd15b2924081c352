// player-cli export, snapshot and play --record on a recording the control's format holds:
// ffprobe reads what we write, the refusals say why, a snapshot is the stored record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "player/test_process.h"
#include "player/test_recordings.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunProgram;

// Runs ffprobe through the shell and collects one compact line per stream: codec tag, frame rate
// and counted frames. Errors go to the same pipe, so a failure shows up in the compared text. If
// popen fails, the result is empty.
std::string Ffprobe(const fs::path& file) {
  const std::string command = "ffprobe -v error -count_frames -show_entries stream=codec_tag_string,nb_read_frames,"
                              "r_frame_rate -of compact=p=0:nk=0 '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    ::pclose(pipe);
  }
  return out;
}

// Reads the whole file as raw bytes for an exact comparison; a file that cannot be opened gives an
// empty vector.
std::vector<char> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh folder with QV_HOME inside it. TZ=UTC makes the times given on the
// command line line up with the UTC capture times written into the recording.
class CliExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::FreshFolder("export");
    env_ = {"QV_HOME=" + (root_ / "home").string(), "TZ=UTC"};
    // 12 frames of cameras 1 and 2, a second apart from 2024-05-06 07:08:09 UTC.
    recording_ = (testing::WriteRecordedStore(root_, "0000df", 1, 12) / "REC_0000.idx").string();
  }
  // Every player-cli run in these tests shares the fixture's environment.
  testing::ProgramRun Cli(std::vector<std::string> args) { return RunProgram("player-cli", args, env_); }

  fs::path root_;
  std::vector<std::string> env_;
  std::string recording_;
};

TEST_F(CliExportTest, ExportsThePeriodToAnAviThatFfprobeReads) {
  const fs::path avi = root_ / "out.AVI";  // any case of the extension
  // The five-second window holds three camera 1 frames. --fps 5 shows up as r_frame_rate=5/1, and
  // --captions produces the .smi file beside the video.
  const auto run = Cli({"export", recording_, "--server", "1", "--camera", "1", "--from", "2024-05-06 07:08:09", "--to",
                        "2024-05-06 07:08:14", "--out", avi.string(), "--fps", "5", "--captions", "15", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const json r = json::parse(run.out);
  EXPECT_EQ(r["message"], "Recording success.");
  EXPECT_EQ(r["codec"], "Microsoft MPEG-4 Video Codec V2");
  EXPECT_EQ(r["framesWritten"], 3);  // camera 1's items at 0, 2 and 4 seconds
  // Only one stream is expected: MP42 is the codec tag ffprobe reports for the codec named above.
  EXPECT_EQ(Ffprobe(avi), "codec_tag_string=MP42|r_frame_rate=5/1|nb_read_frames=3\n");
  EXPECT_TRUE(fs::exists(root_ / "out.smi"));
}

// Each case appends its options to the same export prefix. The .mpg target and the empty 09:00 to
// 10:00 window are runtime refusals with exit 1, while an fps outside the accepted set is a usage
// error with exit 2.
TEST_F(CliExportTest, RefusalsSayWhy) {
  const struct {
    std::vector<std::string> args;
    int exit;
    std::string message;
  } cases[] = {
      {{"--from", "2024-05-06 07:08:09", "--to", "2024-05-06 07:09:00", "--out", (root_ / "x.mpg").string()}, 1,
       "Can not create AVI file\nor cancel by user."},
      {{"--from", "2024-05-06 09:00:00", "--to", "2024-05-06 10:00:00", "--out", (root_ / "none.avi").string()}, 1,
       "Source image dose not recorded \nduring specified time."},
      {{"--from", "2024-05-06 07:08:09", "--to", "2024-05-06 07:09:00", "--out", (root_ / "y.avi").string(), "--fps",
        "7"}, 2, "--fps is one of"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"export", recording_, "--server", "1", "--camera", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = Cli(args);
    EXPECT_EQ(run.exitCode, c.exit) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Neither runtime refusal leaves an output file behind.
  EXPECT_FALSE(fs::exists(root_ / "x.mpg"));
  EXPECT_FALSE(fs::exists(root_ / "none.avi"));
}

// The snapshot taken at 07:08:10 is named after the stored record's header capture time,
// 07:08:09.100, not after the requested time.
TEST_F(CliExportTest, SnapshotIsTheStoredRecordUnderItsDefaultName) {
  const auto run = Cli({"snapshot", recording_, "--server", "1", "--camera", "2", "--at", "2024-05-06 07:08:10",
                        "--dir", (root_ / "snaps").string(), "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const fs::path file = json::parse(run.out)["out"].get<std::string>();
  EXPECT_EQ(file.filename(), "20240506 07h08m09s100[CAM2].jpg");  // the header's capture time
  // Camera 2's first record is the second of the recording; the snapshot holds it unchanged.
  const auto play = Cli({"play", recording_, "--server", "1", "--camera", "2", "--speed", "8", "--json"});
  // play at speed 8 lists camera 2's frames. The first one's file id and offset fetch the same
  // record through frame, and the snapshot must match it byte for byte.
  const json first = json::parse(play.out)["frames"][0];
  const auto stored = Cli({"frame", recording_, std::to_string(first["fileId"].get<uint32_t>()),
                           std::to_string(first["offset"].get<int32_t>()), "--out", (root_ / "cam2.jpg").string()});
  ASSERT_EQ(stored.exitCode, 0) << stored.err;
  EXPECT_EQ(Bytes(file), Bytes(root_ / "cam2.jpg"));
  const auto overlay = Cli({"snapshot", recording_, "--server", "1", "--camera", "2", "--at", "2024-05-06 07:08:10",
                            "--overlay", "--out", (root_ / "overlay.jpg").string()});
  ASSERT_EQ(overlay.exitCode, 0) << overlay.err;
  // The overlay snapshot is only checked to decode, since drawing changes its bytes.
  EXPECT_EQ(std::system(("djpeg -outfile /dev/null '" + (root_ / "overlay.jpg").string() + "'").c_str()), 0);
}

// The recording alternates cameras 1 and 2 over 12 frames, so camera 1 contributes 6. Both
// directions must write each of those once. msvideo1 is reported with the CRAM tag at 30 frames
// per second.
TEST_F(CliExportTest, PlayRecordWritesEachShownFrameOnceInEitherDirection) {
  for (const bool backward : {false, true}) {
    const fs::path avi = root_ / (backward ? "back.avi" : "fwd.avi");
    std::vector<std::string> args{"play", recording_, "--server", "1", "--camera", "1", "--speed", "8", "--record",
                                  avi.string(), "--codec", "msvideo1", "--json"};
    if (backward) args.push_back("--backward");
    const auto run = Cli(args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(json::parse(run.out)["recorded"]["codec"], "Microsoft Video 1");
    EXPECT_EQ(Ffprobe(avi), "codec_tag_string=CRAM|r_frame_rate=30/1|nb_read_frames=6\n") << backward;
  }
}

}  // namespace
}  // namespace qv::player
