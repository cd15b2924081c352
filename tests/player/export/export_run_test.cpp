// The export run over a recording's play list: the frames of the period in an AVI file that
// ffprobe and ffmpeg read, a picture close to the source (PSNR against djpeg), the messages of
// the first pass, the size change, the captions of the events met, a stop, and a run killed
// halfway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "common/byte_order.h"
#include "export_test_support.h"
#include "player/export/export_run.h"
#include "player/search/search_run.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;

constexpr uint32_t kT0 = 1714980000;  // index time of the first frame

class ExportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  ExportOptions Period(int64_t from, int64_t to) {
    ExportOptions o;
    o.start = kT0 + from;
    o.end = kT0 + to;
    o.threads = 2;
    return o;
  }
  testing::TempDir dir_;
  testing::TestRecording rec_{dir_ / "rec"};
};

TEST_F(ExportRunTest, TheFramesOfThePeriodGoToAnAviThatFfprobeReads) {
  const CodecEntry missing = {"no-such-encoder", kMpeg4V2Codec.name, kMpeg4V2Codec.fourcc};
  struct Case {
    std::vector<CodecEntry> codecs;
    const char* name;
    const char* tag;
    double minPsnr;  // of the luminance, in dB
  };
  const Case cases[] = {{{}, "Microsoft MPEG-4 Video Codec V2", "MP42", 40},
                        {{missing, kVideo1Codec}, "Microsoft Video 1", "CRAM", 35}};
  std::vector<std::vector<uint8_t>> records;
  for (int i = 0; i < 30; ++i) records.push_back(rec_.AddFrame(176, 144, kT0 + i, i * 200, i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    ExportOptions o = Period(5, 20);  // items 5 to 20 inclusive
    o.writer.fps = 5;
    o.writer.codecs = c.codecs;
    std::vector<ExportProgress> progress;
    const fs::path avi = dir_ / (std::string(c.tag) + ".avi");
    const ExportResult r = RunExport(rec_.Source(), avi.string(), o, [&](const ExportProgress& p) { progress.push_back(p); });
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Recording success."});
    EXPECT_EQ(r.framesFound, 16);
    EXPECT_EQ(r.framesWritten, 16);
    EXPECT_EQ(r.codecName, c.name);
    EXPECT_EQ(r.captionPath, (dir_ / (std::string(c.tag) + ".smi")).string());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().framesWritten, 16);
    EXPECT_EQ(progress.back().framesTotal, 16);
    EXPECT_EQ(progress.back().status, "05/06/24, 07:20:05 ~ 05/06/24, 07:20:20 - 16 frames");

    const auto info = testing::Probe(avi);
    EXPECT_EQ(info.codecTag, c.tag);
    EXPECT_EQ(info.width, 176);
    EXPECT_EQ(info.height, 144);
    EXPECT_EQ(info.frameRate, "5/1");
    EXPECT_EQ(info.headerFrames, 16);
    EXPECT_EQ(info.readFrames, 16);
    EXPECT_EQ(testing::DecodeErrors(avi), "");
    // The fourth frame written is item 8: close to what djpeg makes of its record.
    const fs::path jpeg = dir_ / "item8.jpg";
    std::ofstream(jpeg, std::ios::binary).write(reinterpret_cast<const char*>(records[8].data()), static_cast<std::streamsize>(records[8].size()));
    const double psnr = testing::LumaPsnr(testing::AviFrame(avi, 3, dir_.path()), testing::DjpegPicture(jpeg));
    EXPECT_GT(psnr, c.minPsnr);
  }
}

TEST_F(ExportRunTest, TheFirstPassRefusesOtherNamesAndEmptyPeriods) {
  for (int i = 0; i < 4; ++i) rec_.AddFrame(32, 24, kT0 + i);
  struct Case {
    std::string name;
    int64_t from, to;
    std::string message;
    bool created;
  };
  const Case cases[] = {
      {"upper.AVI", 0, 3, "Recording success.", true},
      {"clip.mpg", 0, 3, "Can not create AVI file\nor cancel by user.", false},
      {"", 0, 3, "Can not create AVI file\nor cancel by user.", false},  // the save dialog cancelled
      {"none.avi", 10, 20, "Source image dose not recorded \nduring specified time.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name.empty() ? std::string() : (dir_ / c.name).string();
    const ExportResult r = RunExport(rec_.Source(), path, Period(c.from, c.to));
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(!path.empty() && fs::exists(path), c.created);
  }
}

TEST_F(ExportRunTest, ASizeChangeStopsAfterTheFramesOfTheFirstSize) {
  rec_.AddFrame(64, 48, kT0);
  rec_.AddFrame(64, 48, kT0 + 1);
  rec_.AddFrame(96, 64, kT0 + 2);  // larger than the first
  rec_.AddFrame(64, 48, kT0 + 3);
  const fs::path avi = dir_ / "s.avi";
  const ExportResult r = RunExport(rec_.Source(), avi.string(), Period(0, 3));
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.messages, (std::vector<std::string>{"Image size has been changed,\n\nso recording is stopped.",
                                                  "Recording fail."}));
  EXPECT_EQ(r.framesWritten, 2);
  testing::ExpectWholeFrames(avi, 2);
}

// A record claiming a picture larger than a playing window shows is passed over in both passes.
TEST_F(ExportRunTest, APictureLargerThanThePlayerShowsIsPassedOver) {
  rec_.AddFrame(720, 576, kT0);
  rec_.AddFrame(64, 48, kT0 + 1);
  rec_.AddFrame(64, 48, kT0 + 2);
  const ExportResult r = RunExport(rec_.Source(), (dir_ / "big.avi").string(), Period(0, 2));
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.framesFound, 3);
  EXPECT_EQ(r.framesWritten, 2);
  EXPECT_EQ(r.framesSkipped, 1);
  testing::ExpectWholeFrames(dir_ / "big.avi", 2);
}

TEST_F(ExportRunTest, EventsBecomeCaptionsAtTheFramesWrittenBeforeThem) {
  for (int i = 0; i < 8; ++i) {
    rec_.AddFrame(32, 24, kT0 + i);
    if (i == 2) rec_.AddEvent(3, 1, 0x03000010, int32_t(kT0 + 2), kT0 + i);  // after three frames
    if (i == 6) rec_.AddEvent(-1, -1, 0x00000001, int32_t(kT0 + 6), kT0 + i);  // after seven
  }
  rec_.AddEvent(3, 1, 0x83000000, int32_t(kT0 + 9), kT0 + 9);  // after the period: no caption
  ExportOptions o = Period(0, 8);
  o.captionBits = kColumnServer | kColumnEvent;
  const ExportResult r = RunExport(rec_.Source(), (dir_ / "e.avi").string(), o);
  ASSERT_TRUE(r.success);
  EXPECT_EQ(r.eventsWritten, 2);
  const auto smi = testing::FileBytes(dir_ / "e.smi");
  const std::string text(smi.begin(), smi.end());
  // 30 frames per second: 33 ms per frame.
  EXPECT_NE(text.find("<SYNC Start=100><P Class=ENCC>&nbsp; \r\r\n<SYNC Start=100><P Class=ENCC> \r\r\n"
                      "3   Event driven recording start    <BR>\r\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("<SYNC Start=232><P Class=ENCC> \r\r\n3   Event driven recording start    <BR>\r\r\n"
                      "-   Manager start    <BR>\r\r\n</BODY>"),
            std::string::npos);
}

// Stops after the fourth frame's progress, as the stop button of a playing window would.
TEST_F(ExportRunTest, AStopEndsTheRunWithAFileOfTheFramesWritten) {
  for (int i = 0; i < 40; ++i) rec_.AddFrame(32, 24, kT0 + i);
  std::stop_source stop;
  int calls = 0;
  const ExportResult r = RunExport(rec_.Source(), (dir_ / "x.avi").string(), Period(0, 39),
                                   [&](const ExportProgress&) {
                                     if (++calls == 4) stop.request_stop();
                                   },
                                   stop.get_token());
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.message, "Recording fail.");
  EXPECT_GT(r.framesWritten, 0);
  EXPECT_LT(r.framesWritten, 40);
  testing::ExpectWholeFrames(dir_ / "x.avi", r.framesWritten);
}

// An endless source of one frame, for the run that is killed.
class EndlessSource : public ExportSource {
 public:
  explicit EndlessSource(std::vector<uint8_t> record) : record_(std::move(record)) {}
  int Count() override { return 1000000; }
  std::optional<PlayItem> Item(int i) override {
    PlayItem item;
    item.time = i;
    return item;
  }
  int ReadFrame(const PlayItem&, std::span<uint8_t> buffer) override {
    std::copy(record_.begin(), record_.end(), buffer.begin());
    return static_cast<int>(record_.size());
  }
  int ReadEvent(const PlayItem&, std::span<uint8_t>) override { return kMissing; }

 private:
  std::vector<uint8_t> record_;
};

TEST_F(ExportRunTest, AnExportKilledHalfwayLeavesAFileReadToItsLastWholeFrame) {
  const auto record = rec_.AddFrame(176, 144, kT0);
  const fs::path avi = dir_ / "killed.avi";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EndlessSource source(record);
    ExportOptions o;
    o.end = INT_MAX;
    RunExport(source, avi.string(), o);
    ::_exit(3);  // never reached: the source has no end the test waits for
  }
  // Halfway: once the file holds a good number of frames.
  const bool grew = testing::PollUntil([&] {
    std::error_code ec;
    return fs::file_size(avi, ec) > 400 * 1024 && !ec;
  });
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(grew);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto info = testing::Probe(avi);
  EXPECT_GT(info.headerFrames, 0);
  // Every claimed frame is there; at most the one being finished is there unclaimed.
  EXPECT_GE(info.readFrames, info.headerFrames);
  EXPECT_LE(info.readFrames, info.headerFrames + 1);
  EXPECT_EQ(testing::DecodeErrors(avi), "");
}

// A recording server's frames, read over its protocol as a playing window reads them; and the
// sources that cannot be opened, with the messages a playing window shows for them.
TEST_F(ExportRunTest, ARecordingServerIsReadLikeAPlayingWindowReadsIt) {
  testing::RecordingWriter w(dir_ / "nip" / "0000df", 0);
  for (int i = 0; i < 5; ++i) {
    testing::FrameSpec spec;
    spec.writeTime = kT0 + static_cast<uint32_t>(i);
    w.Append(spec);
  }
  auto nipStore = qvsim::NipStore::Load(dir_ / "nip", nullptr);
  ASSERT_TRUE(nipStore);
  auto nip = qvsim::NipServer::Start(std::move(*nipStore), {});
  ASSERT_TRUE(nip);
  RvsContext context;
  CRvsConf conf(&context);
  conf.address = "127.0.0.1";
  conf.port = (*nip)->port();
  ResultStore store(dir_ / "pl", 9);
  ASSERT_EQ(RunSearch({kModeImageProvider, &conf, ""}, {ClearedCondition()}, 1000, std::nullopt, store, {}).hits, 5);
  CPlayList list;
  list.Create(&store, 0, 1);
  const std::string address = "127.0.0.1:" + std::to_string((*nip)->port());
  {
    auto source = OpenExportSource({kModeImageProvider, address}, list);
    ASSERT_TRUE(source);
    const ExportResult r = RunExport(**source, (dir_ / "remote.avi").string(), Period(0, 4));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.framesWritten, 5);
    testing::ExpectWholeFrames(dir_ / "remote.avi", 5);
  }
  (*nip)->Stop();
  struct Case {
    PlaySource source;
    const char* message;
  };
  const Case cases[] = {{{kModeImageProvider, address}, "Unable to connect to Network Image Provider"},
                        {{kModeSingleRecording, (dir_ / "none.fjp").string()}, "Unable to Open FJP file"},
                        {{kModeManagedStore, (dir_ / "SavedList.bin").string()}, "Unable to Open FJP file"}};
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    const auto source = OpenExportSource(c.source, list, [&](std::string_view m) { shown.emplace_back(m); });
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error().message, c.message);
    EXPECT_EQ(shown, std::vector<std::string>{c.message});
  }
}

}  // namespace
}  // namespace qv::player
