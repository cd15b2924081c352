// The AVI writer and its RIFF file, checked by ffprobe and ffmpeg: the stream header (type,
// handler, scale and rate, size), the codec tag and the frame count, every frame decodable,
// the Video 1 fallback, the OpenDML continuation past the size limit, and what a crash or a
// full disk leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "common/byte_order.h"
#include "export_test_support.h"
#include "player/export/avi_writer.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;
using testing::FileBytes;
using testing::FindId;
using testing::Probe;
using testing::TexturedPicture;

constexpr int kW = 64, kH = 48;

struct Recorded {
  std::vector<std::string> messages;
  ShowMessageFn Fn() {
    return [this](std::string_view m) { messages.emplace_back(m); };
  }
};

int WriteFrames(AviWriter& w, int count, int seed = 0) {
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const auto px = TexturedPicture(kW, kH, seed + i);
    if (!w.WriteFrame(px.data(), kW * 3, kW, kH)) break;  // a recorder stops at the first failure
    ++written;
  }
  return written;
}

TEST(AviWriterTest, FfprobeReadsTheStreamOfEitherCodec) {
  struct Case {
    CodecChoice codec;
    int fps;
    const char* tag;
    const char* name;
    const char* rate;
    uint16_t bitCount;
  };
  const Case cases[] = {{CodecChoice::Mpeg4V2, 5, "MP42", "Microsoft MPEG-4 Video Codec V2", "5/1", 24},
                        {CodecChoice::Video1, 30, "CRAM", "Microsoft Video 1", "30/1", 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    testing::TempDir dir;
    const fs::path avi = dir / "out.avi";
    Recorded shown;
    AviWriter w(shown.Fn());
    ASSERT_EQ(w.Open(avi.string(), kW, kH, {.fps = c.fps, .codec = c.codec}), 1);
    EXPECT_EQ(w.codecName(), c.name);
    EXPECT_EQ(WriteFrames(w, 12), 12);
    w.Close();
    EXPECT_TRUE(shown.messages.empty());

    const auto info = Probe(avi);
    EXPECT_EQ(info.codecTag, c.tag);
    EXPECT_EQ(info.width, kW);
    EXPECT_EQ(info.height, kH);
    EXPECT_EQ(info.frameRate, c.rate);
    EXPECT_EQ(info.headerFrames, 12);
    EXPECT_EQ(info.readFrames, 12);
    EXPECT_EQ(testing::DecodeErrors(avi), "");

    // The stream header: "vids", handler "MSVC" whatever the codec, scale 100, rate 100 x fps,
    // length, the frame rectangle; the format's bit count; a key-frame flag on every entry.
    const auto bytes = FileBytes(avi);
    const std::size_t strh = FindId(bytes, "strh");
    ASSERT_NE(strh, std::string::npos);
    const uint8_t* h = bytes.data() + strh + 8;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 8), "vidsMSVC");
    EXPECT_EQ(LoadU32LE(h + 20), 100u);
    EXPECT_EQ(LoadU32LE(h + 24), 100u * c.fps);
    EXPECT_EQ(LoadU32LE(h + 32), 12u);
    EXPECT_EQ(LoadU16LE(h + 52), kW);
    EXPECT_EQ(LoadU16LE(h + 54), kH);
    const std::size_t strf = FindId(bytes, "strf");
    EXPECT_EQ(LoadU16LE(bytes.data() + strf + 8 + 14), c.bitCount);
    const std::size_t idx1 = FindId(bytes, "idx1");
    ASSERT_NE(idx1, std::string::npos);
    ASSERT_EQ(LoadU32LE(bytes.data() + idx1 + 4), 12u * 16);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(LoadU32LE(bytes.data() + idx1 + 8 + i * 16 + 4), kAviIndexKeyFrame);
  }
}

TEST(AviWriterTest, Video1WhenMpeg4V2CannotBeOpenedAndAMessageWhenNeither) {
  const CodecEntry missing = {"no-such-encoder", kMpeg4V2Codec.name, kMpeg4V2Codec.fourcc};
  testing::TempDir dir;
  {
    Recorded shown;
    AviWriter w(shown.Fn());
    ASSERT_EQ(w.Open((dir / "a.avi").string(), kW, kH, {.codecs = {missing, kVideo1Codec}}), 1);
    EXPECT_EQ(w.codecName(), "Microsoft Video 1");
    EXPECT_EQ(WriteFrames(w, 2), 2);
    w.Close();
    EXPECT_EQ(Probe(dir / "a.avi").codecTag, "CRAM");
  }
  Recorded shown;
  AviWriter w(shown.Fn());
  EXPECT_EQ(w.Open((dir / "b.avi").string(), kW, kH, {.codecs = {missing}}), 0);
  EXPECT_EQ(shown.messages, std::vector<std::string>{"Failed to open codec MS-CRAM"});
  EXPECT_FALSE(fs::exists(dir / "b.avi"));
  EXPECT_EQ(w.Open((dir / "no" / "c.avi").string(), kW, kH), 0);  // the folder does not exist
  ASSERT_EQ(shown.messages.size(), 2u);
  EXPECT_NE(shown.messages[1].find("No such file or directory"), std::string::npos);
}

TEST(AviWriterTest, PastTheSizeLimitTheFileGoesOnInOpenDmlParts) {
  testing::TempDir dir;
  const fs::path avi = dir / "long.avi";
  AviWriter w;
  AviWriterOptions options;
  options.limits.riffLimit = 12 * 1024;
  ASSERT_EQ(w.Open(avi.string(), kW, kH, options), 1);
  ASSERT_EQ(WriteFrames(w, 60), 60);
  w.Close();

  const auto bytes = FileBytes(avi);
  EXPECT_NE(FindId(bytes, "AVIX"), std::string::npos);
  EXPECT_NE(FindId(bytes, "indx"), std::string::npos);
  EXPECT_NE(FindId(bytes, "ix00"), std::string::npos);
  EXPECT_NE(FindId(bytes, "idx1"), std::string::npos);
  EXPECT_LE(LoadU32LE(bytes.data() + 4) + 8u, options.limits.riffLimit);  // the first RIFF kept the limit
  testing::ExpectWholeFrames(avi, 60);
}

// The states a crash can leave: the headers claim k frames while chunk k + 1 is partly
// written under its temporary id (any length of it). Readers take the k frames and stop.
TEST(AviWriterTest, ATornLastChunkIsPassedOver) {
  testing::TempDir dir;
  const fs::path avi = dir / "w.avi";
  AviWriter w;
  ASSERT_EQ(w.Open(avi.string(), kW, kH), 1);
  ASSERT_EQ(WriteFrames(w, 5), 5);
  const auto claimedFive = FileBytes(avi);  // as a crash right now would leave it
  ASSERT_EQ(WriteFrames(w, 1, 5), 1);
  const auto withSix = FileBytes(avi);
  w.Close();
  const std::size_t chunk = claimedFive.size();
  const std::size_t chunkBytes = withSix.size() - chunk;
  for (const std::size_t keep : {std::size_t{3}, std::size_t{8}, std::size_t{100}, chunkBytes - 1}) {
    SCOPED_TRACE(keep);
    auto torn = claimedFive;
    torn.insert(torn.end(), withSix.begin() + static_cast<std::ptrdiff_t>(chunk),
                withSix.begin() + static_cast<std::ptrdiff_t>(chunk + keep));
    std::memcpy(torn.data() + chunk, "JUNK", std::min<std::size_t>(4, keep));
    const fs::path file = dir / ("torn" + std::to_string(keep) + ".avi");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(torn.data()), static_cast<std::streamsize>(torn.size()));
    testing::ExpectWholeFrames(file, 5);
  }
}

// A full disk (here: the file size limit of a child process) stops the writer with its message;
// the file keeps and claims exactly the frames that fitted.
TEST(AviWriterTest, AFullDiskKeepsEveryClaimedFrame) {
  testing::TempDir dir;
  const fs::path avi = dir / "full.avi";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{40 * 1024, 40 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> messages;
    AviWriter w([&](std::string_view m) { messages.emplace_back(m); });
    if (w.Open(avi.string(), kW, kH) != 1) ::_exit(2);
    const int written = WriteFrames(w, 200);
    w.Close();
    const bool told = !messages.empty() && messages.front() == kMsgFailedWriteAvi;
    ::_exit(written > 0 && written < 200 && told ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const int claimed = Probe(avi).headerFrames;
  EXPECT_GT(claimed, 0);
  testing::ExpectWholeFrames(avi, claimed);
  EXPECT_LE(fs::file_size(avi), 40u * 1024);
}

}  // namespace
}  // namespace qv::player
