// The alarm-sound thread: at most two tones wait, tones alternate, the stop ends a waiting thread.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "mirado/device/beep_thread.h"
#include "net_test_support.h"

namespace qv::device {
namespace {

TEST(BeepThread, SemaphoreHoldsAtMostTwoUnits) {
  CountingSemaphore s(0, 2);
  EXPECT_TRUE(s.Release());
  EXPECT_TRUE(s.Release());
  EXPECT_FALSE(s.Release());
  EXPECT_EQ(s.count(), 2);
  EXPECT_TRUE(s.Acquire());
  EXPECT_EQ(s.count(), 1);
  s.Interrupt();
  EXPECT_FALSE(s.Acquire());  // a stop ends the wait even with units left
}

TEST(BeepThread, TonesAlternateAndOnlyTwoWait) {
  std::mutex m;
  std::vector<std::pair<int, int>> tones;
  CBeepThread beep([&](int hz, int ms) {
    std::lock_guard lock(m);
    tones.emplace_back(hz, ms);
  });
  // Before the thread runs, releases pile up to two; the third is refused.
  EXPECT_TRUE(beep.Release());
  EXPECT_TRUE(beep.Release());
  EXPECT_FALSE(beep.Release());
  beep.Start();
  ASSERT_TRUE(net::test::WaitFor([&] {
    std::lock_guard lock(m);
    return tones.size() == 2;
  }));
  ASSERT_TRUE(net::test::WaitFor([&] { return beep.pending() == 0; }));
  EXPECT_TRUE(beep.Release());
  ASSERT_TRUE(net::test::WaitFor([&] {
    std::lock_guard lock(m);
    return tones.size() == 3;
  }));
  beep.Stop();
  std::lock_guard lock(m);
  EXPECT_EQ(tones, (std::vector<std::pair<int, int>>{{1500, 160}, {3000, 80}, {1500, 160}}));
}

TEST(BeepThread, StopEndsAWaitingThread) {
  int tones = 0;
  CBeepThread beep([&](int, int) { ++tones; });
  beep.Start();
  beep.Stop();  // returns: the wait without limit was ended
  beep.Stop();
  EXPECT_EQ(tones, 0);
}

}  // namespace
}  // namespace qv::device
