// Steady recording allocates nothing per frame: the writer and the recording decision run with a
// counting operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/platform/registry.h"
#include "mirado/record/disk_manager.h"
#include "mirado/record/record_decision.h"
#include "record_test_support.h"

namespace {
// Thread-local, so allocations by other threads never count.
thread_local bool counting = false;
thread_local int allocations = 0;
}  // namespace

// Replaces the global operator new so that every allocation made while counting is on gets
// tallied. A zero-byte request asks malloc for 1 byte, so a usable non-null pointer comes back.
void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both deletes use free, to pair with the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qv::record {
namespace {

TEST(NoAllocation, RecordFrameAndTheDecisionAllocateNothingPerFrame) {
  test::Home home;
  platform::RecordingUiSink ui;
  CQViDB db(home.Drives(), ui);
  ASSERT_TRUE(db.Init(home.ConfigFolder(), test::kServerFolder, platform::Registry(home.path())).ok());
  db.SetNames("A server name long enough", {"A camera name long enough", "", "", "", "", ""});
  BlockPool pool;
  // A partition of 40 blocks of 100000 bytes; each frame is copied into one before Decide.
  const int partition = pool.CreatePartition(100000, 40);
  PreRecordQueue queue;
  CRecordDecision decision(0, pool, queue, db);
  decision.SetSettings({5, 2, 0, {CQvCondition{}}});
  std::vector<std::vector<uint8_t>> frames;
  // Frames are built before any counting starts, with seconds 0 to 19 so their capture times
  // differ.
  for (int i = 0; i < 20; ++i) {
    test::FrameOptions o;
    o.time.second = static_cast<uint8_t>(i);
    frames.push_back(test::MakeFrame(o));
  }
  std::tm now{};
  int saving = 0;
  for (int i = 0; i < 20; ++i) {
    uint8_t* block = pool.TakeBlock(partition);
    std::memcpy(block, frames[i].data(), frames[i].size());
    counting = i > 0;  // the first frame opens the files and saves the configuration
    const RecordStatus s = decision.Decide(PoolBlock(&pool, block, 100000), frames[i].size(), now);
    counting = false;
    saving += s.state == kStateSaving;
  }
  // Every counted frame (19 of them) recorded without a single allocation, and each of the 20
  // decisions reported saving.
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(saving, 20);
  EXPECT_EQ(db.Counters().framesWritten, 20u);
}

}  // namespace
}  // namespace qv::record
