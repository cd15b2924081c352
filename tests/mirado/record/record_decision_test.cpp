// The recording decision with a real block pool, pre-record queue and frame writer: pre-alarm
// and post-alarm frames, manual recording, the recording interval and the status texts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/platform/registry.h"
#include "mirado/record/disk_manager.h"
#include "mirado/record/record_decision.h"
#include "record_test_support.h"

namespace qv::record {
namespace {

using test::Home;

// Bundles a home, a writer, a 40-block pool and a pre-record queue. An optional drives.ini is
// written before the writer is built.
struct Rig {
  explicit Rig(const char* drives = nullptr) {
    if (drives) std::ofstream(home.path() / "drives.ini") << drives;
    partition = pool.CreatePartition(100000, 40);
    db = std::make_unique<CQViDB>(home.Drives(), ui);
    EXPECT_TRUE(db->Init(home.ConfigFolder(), test::kServerFolder, platform::Registry(home.path())).ok());
  }
  // Frame number n of camera 1: captured n x `stepMs` ms after 10:00:00, its inputs as given.
  PoolBlock Frame(int n, uint8_t inputs = 0, uint8_t motion = 0, int stepMs = 1000) {
    test::FrameOptions o;
    // Worked example: n = 100 with 1000 ms steps gives 100000 ms, which is minute 1, second 40,
    // hundredths 0.
    const int ms = n * stepMs;
    o.time = {2026, 12, 12, 10, static_cast<uint8_t>(ms / 60000), static_cast<uint8_t>(ms / 1000 % 60),
              static_cast<uint8_t>(ms / 10 % 100)};
    o.inputs = inputs;
    o.motion = motion;
    const auto bytes = test::MakeFrame(o);
    uint8_t* block = pool.TakeBlock(partition);
    std::memcpy(block, bytes.data(), bytes.size());
    // Kept so the Decide helper can pass the byte count of the frame just made.
    length = bytes.size();
    return PoolBlock(&pool, block, 100000);
  }
  // Frame numbers of the stored records, from their capture times.
  std::vector<int> Stored(int stepMs = 1000) {
    std::vector<int> numbers;
    for (const auto& f : test::ReadRecording(home.Folder('C'), 0)) {
      const CaptureTime t = FrameHeaderView(f.record.data()).Capture();
      // Inverts Frame's time: 1 × 60000 + 40 × 1000 + 0, divided by 1000, gives frame 100.
      numbers.push_back((t.minute * 60000 + t.second * 1000 + t.hundredths * 10) / stepMs);
    }
    return numbers;
  }
  Home home;
  platform::RecordingUiSink ui;
  std::unique_ptr<CQViDB> db;
  BlockPool pool;
  int partition = -1;
  std::size_t length = 0;
  PreRecordQueue queue;
};

// A fixed local time of 12:00 with tm_wday 6, so hour and weekday checks do not depend on when the
// test runs.
std::tm Noon() {
  std::tm t{};
  t.tm_hour = 12;
  t.tm_wday = 6;
  return t;
}

// The frame is made before its length is read.
RecordStatus Decide(CRecordDecision& d, Rig& rig, PoolBlock frame) {
  return d.Decide(std::move(frame), rig.length, Noon());
}


CQvCondition InputOpen(int input) {
  CQvCondition c;
  // Input 1 maps to bit 0, input 8 to bit 7.
  c.onMask = 1u << (input - 1);
  return c;
}

// Inclusive at both ends: Range(95, 103) has nine numbers.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST(RecordDecision, PreAlarmFramesBeforeAnEventAndPostAlarmFramesAfterIt) {
  Rig rig;
  {
    CRecordDecision d(0, rig.pool, rig.queue, *rig.db);
    d.SetSettings({5, 3, 0, {InputOpen(1)}});
    std::vector<std::pair<int, std::string>> changes;
    // The input opens only at frame 100. The status goes back to monitoring at 104, and at most
    // six frames ever wait in the queue.
    for (int n = 1; n <= 110; ++n) {
      const RecordStatus s = Decide(d, rig, rig.Frame(n, n == 100 ? 1 : 0));
      if (s.changed) changes.emplace_back(n, std::string(s.Text()));
      EXPECT_LE(rig.queue.Count(), 6u);
    }
    EXPECT_EQ(changes, (std::vector<std::pair<int, std::string>>{
                           {1, "<Monitoring CAM1>"}, {100, "<Saving Camera 1>"}, {104, "<Monitoring CAM1>"}}));
  }
  // Five pre-alarm frames (95 to 99), the event frame and three post-alarm frames (101 to 103)
  // were stored.
  EXPECT_EQ(rig.Stored(), Range(95, 103));
  // Checked after the decision is destroyed, so queued and written blocks alike were returned to
  // the pool.
  EXPECT_EQ(rig.pool.FreeCount(rig.partition), 40);  // every buffer went back
}

TEST(RecordDecision, ManualRecordingStoresEveryDueFrameAndTheIntervalSkipsTheRest) {
  Rig rig;
  CRecordDecision d(2, rig.pool, rig.queue, *rig.db);
  RecordSettings s;
  s.speed = 29;  // NTSC: one frame in 30, a frame every 990 ms
  d.SetSettings(s);
  // Before manual recording starts, the status shows the camera's plain status text.
  EXPECT_EQ(Decide(d, rig, rig.Frame(1, 0, 0, 500)).Text(), "CAM3 STATUS");
  EXPECT_TRUE(d.ToggleManual());
  for (int n = 2; n <= 9; ++n) {
    const RecordStatus st = Decide(d, rig, rig.Frame(n, 0, 0, 500));
    EXPECT_EQ(st.Text(), "<Saving Camera 3>");
    EXPECT_EQ(st.state, kStateSaving);
  }
  EXPECT_FALSE(d.ToggleManual());
  EXPECT_EQ(Decide(d, rig, rig.Frame(10, 0, 0, 500)).state, kStateStatus);
  // Frames 1, 3, 5, 7, 9 were due (990 ms apart at least); 1 was queued before recording began.
  EXPECT_EQ(rig.Stored(500), (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(RecordIntervalMs(SkipCount(5, true), true), 990);
  EXPECT_EQ(RecordIntervalMs(SpeedSkip(5, true), true), 190);
  EXPECT_EQ(SpeedSkip(40, false), 24);
  EXPECT_EQ(RecordIntervalMs(SkipCount(0, false), false), 30);
  EXPECT_EQ(RecordIntervalMs(SkipCount(2, false), false), 90);
}

TEST(RecordDecision, AMotionConditionWithoutMotionInItsAreaRecordsNothing) {
  Rig rig;
  CRecordDecision d(0, rig.pool, rig.queue, *rig.db);
  CQvCondition area3;
  // Motion 0x3B sets every low bit except 0x04, so frames 1 to 5 stay monitoring even with all
  // inputs on. Frame 6, with motion 0x04 alone, saves.
  area3.onMask = 1u << 26;
  area3.startHour = 0, area3.endHour = 23;
  d.SetSettings({0, 0, 0, {area3}});
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(Decide(d, rig, rig.Frame(n, 0xFF, 0x3B)).state, kStateMonitoring);
  EXPECT_EQ(Decide(d, rig, rig.Frame(6, 0, 0x04)).state, kStateSaving);
  EXPECT_EQ(rig.Stored(), std::vector<int>{6});
}

TEST(RecordDecision, ShowsNoDiskSpaceWhenNothingCanBeStored) {
  // The only drive listed is remote, so the writer has no disk to store on.
  Rig rig("[drives]\nC = drives/C\nC.type = REMOTE\n");  // no default disk
  CRecordDecision d(1, rig.pool, rig.queue, *rig.db);
  d.SetManual(true);
  const RecordStatus s = Decide(d, rig, rig.Frame(1));
  EXPECT_EQ(s.Text(), "!No Disk Space!");
  EXPECT_EQ(s.state, kStateNoDiskSpace);
  // Flush hands back any blocks still held, so all 40 are free again.
  d.Flush();
  EXPECT_EQ(rig.pool.FreeCount(rig.partition), 40);
}

}  // namespace
}  // namespace qv::record
