// The frame writer against real drive folders: records, name blocks, index entries, rotation,
// index repair and a recorder killed at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "common/jpeg_codec.h"
#include "common/platform/registry.h"
#include "common/recording_names.h"
#include "mirado/record/disk_manager.h"
#include "record_test_support.h"

namespace qv::record {
namespace {

namespace fs = std::filesystem;
using test::Home;

// Sets up a writer on a test home and names the server and six cameras; the sixth name is longer
// than 21 characters. The Init result is checked with EXPECT rather than ASSERT, so the
// constructor still goes on to set the names after a failed start.
struct Recorder {
  explicit Recorder(const Home& home) : db(home.Drives(), ui) {
    auto ok = db.Init(home.ConfigFolder(), test::kServerFolder, platform::Registry(home.path()));
    EXPECT_TRUE(ok.ok()) << (ok.ok() ? "" : ok.error().message);
    db.SetNames("Lobby server", {"Door", "Yard", "", "", "", "A camera name longer than 21 chars"});
  }
  // Takes the frame by value, so RecordFrame works on a copy. The caller's bytes stay as sent, and
  // later comparisons and refusals rely on that.
  bool Record(std::vector<uint8_t> frame, int camera = 0) { return db.RecordFrame(frame.data(), frame.size(), camera); }
  // Declared before db on purpose: members are built in declaration order, and db's constructor is
  // handed this sink.
  platform::RecordingUiSink ui;
  CQViDB db;
};

// Four frames go into REC_0000, are read back with their index entries, and are compared case by
// case against what was sent.
TEST(FrameWriter, StoresRecordsWithNameBlocksAndChainedOffsets) {
  Home home;
  Recorder r(home);
  struct Case {
    const char* what;
    test::FrameOptions frame;
    int camera;
    uint16_t storedHeaderLength;
    std::string server, cameraName;
  };
  // The index entry's camera is taken from the frame's own camera field (long_ sends 6), while the
  // name block is picked by the camera argument (5).
  test::FrameOptions bare, ext, named, long_;
  bare.inputs = 0x05;
  bare.motion = 0x02;
  ext.extension = true;
  named.blocks = {"Sent server", "Sent camera"};
  long_.camera = 6;
  const Case cases[] = {
      {"bare frame grows by 48 bytes", bare, 0, 104, "Lobby server", "Door"},
      {"extension kept before the blocks", ext, 1, 112, "Lobby server", "Yard"},
      {"blocks already sent: stored unchanged", named, 0, 104, "Sent server", "Sent camera"},
      {"long camera name cut to 21", long_, 5, 104, "Lobby server", "A camera name longer "},
  };
  std::vector<std::vector<uint8_t>> sent;
  for (const Case& c : cases) {
    sent.push_back(test::MakeFrame(c.frame));
    ASSERT_TRUE(r.Record(sent.back(), c.camera)) << c.what;
  }
  // All four records land in file 0 because none of them comes near a size limit.
  const auto stored = test::ReadRecording(home.Folder('C'), 0);
  ASSERT_EQ(stored.size(), std::size(cases));
  // Offsets chain: entry i starts where record i-1 ended. If the first stored record is S+48
  // bytes, the second entry's offset is S+48.
  uint32_t offset = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const auto& rec = stored[i].record;
    const FrameHeaderView h(rec.data());
    EXPECT_EQ(stored[i].entry.offset, offset);
    offset += h.TotalLength();
    EXPECT_EQ(h.HeaderLength(), c.storedHeaderLength);
    // Only frames without name blocks grow by 48; a frame that already carries blocks is stored at
    // its sent length.
    EXPECT_EQ(h.TotalLength(), sent[i].size() + (c.frame.blocks.empty() ? 48 : 0));
    // The low five flag bits are 8|16 on every record, plus 4 with an extension. That gives 28 for
    // the extension case and 24 for the others.
    EXPECT_EQ(h.Flags() & 0x1F, (c.frame.extension ? 4 : 0) | 8 | 16);
    EXPECT_EQ(rec[frame_offset::kZeroByte], 0);
    EXPECT_EQ(FindNameBlock(rec, kServerNameBlock), c.server);
    EXPECT_EQ(FindNameBlock(rec, kCameraNameBlock), c.cameraName);
    EXPECT_EQ(stored[i].entry.camera, c.frame.camera);
    EXPECT_EQ(stored[i].entry.serverIndex, 3);
    EXPECT_EQ(stored[i].entry.events[0], c.frame.inputs);
    EXPECT_EQ(stored[i].entry.events[3], c.frame.motion);
    // The write time is the wall clock at recording; a 60-second margin covers a slow run.
    EXPECT_NEAR(stored[i].entry.writeTime, std::time(nullptr), 60);
    // The JPEG stream after the header is the one received, and it still decodes.
    const std::size_t sentHead = 4u + FrameHeaderView(sent[i].data()).HeaderLength();
    EXPECT_TRUE(std::equal(sent[i].begin() + static_cast<std::ptrdiff_t>(sentHead), sent[i].end(),
                           rec.end() - static_cast<std::ptrdiff_t>(sent[i].size() - sentHead)));
    EXPECT_TRUE(DecodeJpegToBgr(rec).ok());
  }
  EXPECT_EQ(FrameHeaderView(stored[0].record.data()).HeaderLength() + 4, 108);  // table area at 108
  const DiskCounters n = r.db.Counters();
  EXPECT_EQ(n.framesWritten, 4u);
  // The used counter covers both the data file and its index.
  EXPECT_EQ(n.used, fs::file_size(home.Folder('C') / "REC_0000.fjp") + fs::file_size(home.Folder('C') / "REC_0000.idx"));
}

// Each case breaks one precondition. The first is 40 bytes, below the header. The second declares
// one byte more than is given. The third uses camera index 6, past the six named cameras 0 to 5.
TEST(FrameWriter, RefusesRecordsThatDoNotFitTheirBytesAndWritesNothing) {
  Home home;
  Recorder r(home);
  auto frame = test::MakeFrame({});
  struct Case {
    const char* what;
    std::size_t length;
    int camera;
  };
  const Case cases[] = {{"shorter than the header", 40, 0},
                        {"total length beyond the bytes", frame.size() - 1, 0},
                        {"camera index out of range", frame.size(), 6}};
  for (const Case& c : cases) EXPECT_FALSE(r.db.RecordFrame(frame.data(), c.length, c.camera)) << c.what;
  EXPECT_EQ(r.db.Counters().framesRefused, 3u);
  // A refused frame does not even create the index file.
  EXPECT_FALSE(fs::exists(home.Folder('C') / "REC_0000.idx"));
  EXPECT_EQ(test::MakeFrame({}), frame);  // the refused frame was not touched
}

// The inner scope destroys the first writer before its files are read back.
TEST(FrameWriter, RotatesAtTheMaximumSizeAndWrapsFrom9999To0) {
  Home home;
  const auto frame = test::MakeFrameOfSize(30000);
  {
    Recorder r(home);
    r.db.SetMaxFileSize(100000);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(r.Record(frame));
  }
  // 4 records make a file pass 100,000 bytes (by at most one record): 4 + 4 + 1.
  for (int n : {0, 1}) EXPECT_EQ(test::ReadRecording(home.Folder('C'), n).size(), 4u) << n;
  EXPECT_EQ(test::ReadRecording(home.Folder('C'), 2).size(), 1u);
  EXPECT_FALSE(fs::exists(home.Folder('C') / "REC_0003.fjp"));

  // A disk whose newest file is REC_9999 and full: the next one is REC_0000.
  Home wrap;
  // Builds by hand a config whose only disk already sits at file 9999 with a 1 GiB quota (1 << 30
  // = 1,073,741,824 bytes).
  DiskConfig config;
  CDiskEntry disk;
  disk.name = "C:\\";
  disk.freeSize = disk.quota = 1 << 30;
  disk.startNumber = 9999;
  disk.files.Insert({"REC_9999.fjp", 0, 0, 0, 9999});
  config.disks.AddFront(disk);
  fs::create_directories(wrap.ConfigFolder());
  fs::create_directories(wrap.Folder('C'));
  // The encoded config is written into the config folder before the writer starts, so Init sees
  // this disk instead of a fresh one.
  const auto bytes = EncodeDiskConfig(config);
  std::ofstream(wrap.ConfigFolder() / "0000df.dcf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(wrap.Folder('C') / "REC_9999.fjp").close();
  // Sizing REC_9999.fjp at exactly the 100000-byte maximum makes it full. The next record must
  // open a new file, numbered 0 after 9999.
  fs::resize_file(wrap.Folder('C') / "REC_9999.fjp", 100000);
  std::ofstream(wrap.Folder('C') / "REC_9999.idx").close();
  Recorder r(wrap);
  r.db.SetMaxFileSize(100000);
  ASSERT_TRUE(r.Record(frame));
  EXPECT_EQ(test::ReadRecording(wrap.Folder('C'), 0).size(), 1u);
  // The full file is left untouched rather than appended to.
  EXPECT_EQ(fs::file_size(wrap.Folder('C') / "REC_9999.fjp"), 100000u);
}

// After one record, the index is padded with zeros to 1000013 bytes, ending in a 13-byte fragment.
TEST(FrameWriter, CutsAPartialIndexWithVerifyIdxBeforeTheFirstAppend) {
  Home home;
  const auto frame = test::MakeFrame({});
  {
    Recorder r(home);
    ASSERT_TRUE(r.Record(frame));
  }
  const fs::path idx = home.Folder('C') / "REC_0000.idx";
  fs::resize_file(idx, 1000013);
  Recorder r(home);
  ASSERT_TRUE(r.Record(frame));
  // 1000013 is cut to 1000000, a whole number of 20-byte entries (50000), and then one 20-byte
  // entry is appended: 1000020.
  EXPECT_EQ(fs::file_size(idx), 1000020u);
  const auto texts = r.ui.MessageTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Verify IDX"), 1);
  const auto entries = test::ReadBytes(idx);
  const IndexEntry last = DecodeIndexEntry(entries.data() + 1000000);
  // The new entry points right after the one stored record (its size plus 48), not at anything
  // implied by the zero padding.
  EXPECT_EQ(last.offset, frame.size() + 48);
}

// A recorder in a child process killed with SIGKILL at random moments: after each restart the
// index holds whole entries only, each pointing to a whole record, and recording appends after it.
TEST(FrameWriter, SurvivesKillNineAtRandomPoints) {
  Home home;
  std::mt19937 random(12345);
  for (int round = 0; round < 25; ++round) {
    // Each round forks a child that records until it is killed; all rounds share one home, so
    // damage builds up across restarts.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::HeadlessUiSink ui;
      CQViDB db(home.Drives(), ui);
      // Exit code 2 marks a failed start, which the WIFSIGNALED check below then reports.
      if (!db.Init(home.ConfigFolder(), test::kServerFolder, platform::Registry(home.path()))) ::_exit(2);
      db.SetMaxFileSize(400000);
      // Frame sizes vary by round, from 20000 bytes in round 0 to 43928 in round 24, so kills hit
      // different record boundaries. The argument round % 6 spreads writes over cameras 0 to 5.
      auto frame = test::MakeFrameOfSize(20000 + static_cast<std::size_t>(round) * 997);
      for (;;) {
        // A fresh copy each pass, so every call starts from the frame as made.
        auto copy = frame;
        db.RecordFrame(copy.data(), copy.size(), round % 6);
      }
    }
    // The fixed seed 12345 makes the 0 to 39,999 µs kill delays repeat from run to run.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child never leaves its loop, so any ending other than a signal means it stopped early.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the recorder ended by itself: " << status;
  }
  // Restart once more: every pair reads back whole, and a new frame lands after the records of
  // the newest listed file (or starts the next one when that is full).
  Recorder r(home);
  r.db.SetMaxFileSize(400000);
  std::size_t total = 0;
  for (const auto& name : test::FileNames(home.Folder('C')))
    if (name.ends_with(".fjp")) total += test::ReadRecording(home.Folder('C'), std::stoi(name.substr(4, 4))).size();
  EXPECT_GT(total, 0u);
  const CFileEntry newest = *r.db.ConfigCopy(true).disks.Current()->files.Newest();
  const auto dataSize = fs::file_size(home.Folder('C') / newest.name);
  // A newest file at 400000 bytes or more is full, so the new frame belongs in the next number.
  const int target = dataSize >= 400000 ? newest.number + 1 : newest.number;
  const auto frame = test::MakeFrameOfSize(5000);
  ASSERT_TRUE(r.Record(frame));
  const auto frames = test::ReadRecording(home.Folder('C'), target);
  ASSERT_FALSE(frames.empty());
  // The new record appends at the current data size, or at 0 in a new file.
  EXPECT_EQ(frames.back().entry.offset, dataSize >= 400000 ? 0 : dataSize);
  EXPECT_EQ(frames.back().record.size(), frame.size() + 48);
}

}  // namespace
}  // namespace qv::record
