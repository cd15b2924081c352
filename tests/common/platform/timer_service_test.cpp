#include "common/platform/timer_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/platform/manual_event.h"

namespace qv::platform {
namespace {

using std::chrono::milliseconds;
constexpr auto kPatience = std::chrono::seconds(10);  // only bounds a failing test

// Posts `marker` after `delay` and waits for it: every event posted before it by timers that
// were due earlier is then in the queue.
template <class T>
void Barrier(TimerService& timers, EventQueue<T>& queue, T marker, milliseconds delay,
             std::vector<T>& before) {
  timers.PostAfter(delay, queue, marker);
  for (;;) {
    auto event = queue.Pop(kPatience);
    ASSERT_TRUE(event);
    if (*event == marker) return;
    before.push_back(*event);
  }
}

// Due times decide, not the order of the calls: the first call is due far later than the rest
// (an hour: no delay of a loaded machine between the calls reverses it), and the others are
// called in the order of their due times, whatever the machine's delays between the calls.
TEST(TimerServiceTest, OneShotsFireOnceInOrderOfDueTime) {
  TimerService timers;
  EventQueue<int> queue;
  const TimerId late = timers.PostAfter(std::chrono::hours(1), queue, 3);
  timers.PostAfter(milliseconds(0), queue, 1);
  timers.PostAfter(milliseconds(150), queue, 2);
  std::vector<int> fired;
  Barrier(timers, queue, -1, milliseconds(300), fired);
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  EXPECT_TRUE(timers.Kill(late));  // still waiting for its time
  std::vector<int> after;
  Barrier(timers, queue, -2, milliseconds(10), after);
  EXPECT_TRUE(after.empty());  // each fired once
}

TEST(TimerServiceTest, PeriodicRepeatsAndNothingRunsAfterKill) {
  TimerService timers;
  EventQueue<int> queue;
  const TimerId id = timers.PostEvery(milliseconds(2), queue, 7);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(queue.Pop(kPatience), 7);
  EXPECT_TRUE(timers.Kill(id));
  while (queue.TryPop()) {
  }
  std::vector<int> after;
  Barrier(timers, queue, -1, milliseconds(50), after);
  EXPECT_TRUE(after.empty());
  EXPECT_FALSE(timers.Kill(id));
}

TEST(TimerServiceTest, KillWaitsForACallbackInProgress) {
  TimerService timers;
  ManualEvent entered;
  std::atomic<bool> finished{false};
  const TimerId id = timers.SetPeriodic(milliseconds(1), [&] {
    entered.Set();
    std::this_thread::sleep_for(milliseconds(100));
    finished = true;
  });
  ASSERT_TRUE(entered.WaitFor(kPatience));
  timers.Kill(id);
  EXPECT_TRUE(finished.load());  // Kill returned only after the callback
}

TEST(TimerServiceTest, CallbacksMayRearmAndKillTimers) {
  TimerService timers;
  EventQueue<int> queue;
  // A one-shot that sets itself again, as the minute tick does.
  std::function<void()> tick;
  std::atomic<int> ticks{0};
  tick = [&] {
    queue.Post(1);
    if (++ticks < 3) timers.SetOneShot(milliseconds(1), tick);
  };
  timers.SetOneShot(milliseconds(1), tick);
  // A periodic timer that kills itself on its third run.
  std::atomic<int> runs{0};
  std::atomic<TimerId> self{0};
  ManualEvent armed;
  self = timers.SetPeriodic(milliseconds(1), [&] {
    armed.Wait();
    queue.Post(2);
    if (++runs == 3) {
      EXPECT_TRUE(timers.Kill(self));
    }
  });
  armed.Set();
  // However late the worker runs, each stops after its third run; then nothing more comes.
  std::vector<int> fired;
  while (std::count(fired.begin(), fired.end(), 1) < 3 || std::count(fired.begin(), fired.end(), 2) < 3) {
    auto event = queue.Pop(kPatience);
    ASSERT_TRUE(event);
    fired.push_back(*event);
  }
  Barrier(timers, queue, -1, milliseconds(20), fired);
  EXPECT_EQ(std::count(fired.begin(), fired.end(), 1), 3);
  EXPECT_EQ(std::count(fired.begin(), fired.end(), 2), 3);
}

TEST(TimerServiceTest, DestructionStopsEverything) {
  std::atomic<int> runs{0};
  {
    TimerService timers;
    timers.SetPeriodic(milliseconds(1), [&] { ++runs; });
    timers.SetOneShot(std::chrono::hours(1), [&] { runs += 1000; });
    while (runs.load() == 0) std::this_thread::yield();
  }
  // The worker is joined: nothing can run any more, and the one-shot never ran.
  EXPECT_LT(runs.load(), 1000);
}

TEST(TimerServiceTest, AThrowingCallbackDoesNotStopTheService) {
  TimerService timers;
  EventQueue<int> queue;
  timers.SetOneShot(milliseconds(0), [] { throw std::runtime_error("bad callback"); });
  timers.PostAfter(milliseconds(5), queue, 1);
  EXPECT_EQ(queue.Pop(kPatience), 1);
}

}  // namespace
}  // namespace qv::platform
