/*
 * Tests ManualEvent, a flag that threads can wait on. Set releases current and later waiters until
 * Reset clears it, and a wait never clears it. The constructor argument gives the starting state.
 */
#include "common/platform/manual_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qv::platform {
namespace {

TEST(ManualEventTest, StaysSetUntilReset) {
  ManualEvent event;
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(1)));
  event.Set();
  EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds(0)));
  EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds(0)));  // not consumed by a wait
  event.Wait();
  event.Reset();
  EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(1)));
  EXPECT_TRUE(ManualEvent(true).IsSet());
}

TEST(ManualEventTest, SetReleasesEveryWaiter) {
  // Three threads block in Wait, and one Set must release them all, or the joins below would hang.
  ManualEvent resume;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      resume.Wait();
      ++released;
    });
  }
  resume.Set();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 3);
}

}  // namespace
}  // namespace qv::platform
