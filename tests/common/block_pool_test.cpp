// The fixed block pool and the bounded blocking queue that carry pictures between threads.
#include "common/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "common/blocking_queue.h"
#include "common/wait_for.h"

namespace qv {
namespace {

TEST(BlockPool, HandsOutFixedBlocksAndWakesWaitersOnCancel) {
  BlockPool pool;
  EXPECT_EQ(pool.CreatePartition(3, 1), -1);
  EXPECT_EQ(pool.CreatePartition(4, 201), -1);
  EXPECT_EQ(pool.CreatePartition(2097153, 1), -1);
  const int p = pool.CreatePartition(10, 2);
  ASSERT_GE(p, 0);
  EXPECT_EQ(pool.BlockSize(p), 12u);
  uint8_t* a = pool.TakeBlock(p);
  uint8_t* b = pool.TakeBlock(p);
  ASSERT_TRUE(a && b && a != b);
  EXPECT_EQ(pool.FreeCount(p), 0);
  pool.AddReference(a);
  pool.ReturnBlock(a);  // drops the extra reference only
  EXPECT_EQ(pool.FreeCount(p), 0);
  pool.ReturnBlock(a);
  EXPECT_EQ(pool.FreeCount(p), 1);
  EXPECT_EQ(pool.TakeBlock(p), a);
  std::thread waiter([&] { EXPECT_EQ(pool.TakeBlock(p), nullptr); });
  EXPECT_TRUE(test::WaitFor([&] { return pool.WaitingCount(p) == 1; }));  // it waits for a block
  pool.CancelWaiters(p);
  waiter.join();
  pool.DestroyPartition(p);  // a and b are still out: the partition lives until they are back
  pool.ReturnBlock(a);
  pool.ReturnBlock(b);
  std::vector<int> parts;
  for (int i = 0; i < BlockPool::kMaxPartitions; ++i) parts.push_back(pool.CreatePartition(4, 1));
  EXPECT_TRUE(std::none_of(parts.begin(), parts.end(), [](int n) { return n < 0; }));
  EXPECT_EQ(pool.CreatePartition(4, 1), -1);
}

TEST(BlockingQueue, RefusesWhenFullAndWakesTakersOnDestroy) {
  BlockingQueue<int> q;
  for (int i = 0; i < 128; ++i) ASSERT_EQ(q.Put(i), 1);
  EXPECT_EQ(q.Put(128), 0);
  EXPECT_EQ(q.Take(), 0);
  EXPECT_EQ(q.Count(), 127u);
  BlockingQueue<int> empty;
  std::thread taker([&] { EXPECT_EQ(empty.Take(), std::nullopt); });
  EXPECT_TRUE(test::WaitFor([&] { return empty.WaitingCount() == 1; }));  // it waits for an item
  empty.Destroy();
  taker.join();
}

}  // namespace
}  // namespace qv
