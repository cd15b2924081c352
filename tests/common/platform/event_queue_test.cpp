/*
 * Exercises EventQueue, a FIFO whose items here are a std::variant of event types. Producers call
 * Post; consumers take items with TryPop, which never blocks, or Pop, which blocks forever or up
 * to a timeout. Close makes Post return false and wakes blocked waiters, but already queued items
 * can still be drained. SetWakeup registers a callback the tests expect to run once per successful
 * post.
 */
#include "common/platform/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <variant>

namespace qv::platform {
namespace {

struct CameraState {
  int camera;
  int state;
};
struct MinuteTick {};
using Event = std::variant<CameraState, MinuteTick, std::string>;

TEST(EventQueueTest, TypedEventsComeOutInPostingOrder) {
  EventQueue<Event> queue;
  // TryPop on an empty queue returns an empty optional at once.
  EXPECT_FALSE(queue.TryPop());
  EXPECT_TRUE(queue.Post(CameraState{2, 1}));
  EXPECT_TRUE(queue.Post(MinuteTick{}));
  EXPECT_TRUE(queue.Post(std::string("text")));
  EXPECT_EQ(queue.Size(), 3u);

  auto first = queue.TryPop();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<CameraState>(*first).camera, 2);
  EXPECT_TRUE(std::holds_alternative<MinuteTick>(*queue.Pop()));
  // Items come out in posting order, whichever form of pop takes them.
  EXPECT_EQ(std::get<std::string>(*queue.Pop(std::chrono::seconds(1))), "text");
  // A timed Pop on an empty, open queue returns empty once the timeout passes.
  EXPECT_FALSE(queue.Pop(std::chrono::milliseconds(1)));  // empty: gives up
  EXPECT_FALSE(queue.IsClosed());
}

TEST(EventQueueTest, CloseWakesWaitersRefusesPostsAndKeepsWhatIsQueued) {
  EventQueue<int> queue;
  std::optional<int> got = 42;
  // The thread blocks in an untimed Pop; only Close can release it, and it then gets an empty
  // optional, replacing the 42.
  std::thread waiter([&] { got = queue.Pop(); });  // blocks: nothing queued
  queue.Close();
  waiter.join();
  EXPECT_FALSE(got);

  EventQueue<int> pending;
  pending.Post(1);
  pending.Post(2);
  pending.Close();
  // After Close, Post returns false and 3 is not queued.
  EXPECT_FALSE(pending.Post(3));
  EXPECT_EQ(pending.Pop(), 1);
  // A closed queue still hands out what it holds without waiting for the hour.
  EXPECT_EQ(pending.Pop(std::chrono::hours(1)), 2);
  EXPECT_FALSE(pending.Pop());  // closed and empty: returns at once
  EXPECT_TRUE(pending.IsClosed());
}

TEST(EventQueueTest, ManyProducersOneConsumer) {
  EventQueue<std::pair<int, int>> queue;
  std::atomic<int> wakeups{0};
  queue.SetWakeup([&] { ++wakeups; });
  constexpr int kProducers = 4;
  constexpr int kEach = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kEach; ++i) queue.Post({p, i});
    });
  }
  std::vector<int> next(kProducers, 0);
  // One consumer takes all 8000 items (4 × 2000); order is checked per producer only, since posts
  // from different threads interleave.
  for (int received = 0; received < kProducers * kEach; ++received) {
    auto event = queue.Pop(std::chrono::seconds(30));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->second, next[static_cast<size_t>(event->first)]++);  // per producer, in order
  }
  for (auto& producer : producers) producer.join();
  // The wakeup callback runs once for each of the 8000 posts.
  EXPECT_EQ(wakeups.load(), kProducers * kEach);
  EXPECT_FALSE(queue.TryPop());
}

}  // namespace
}  // namespace qv::platform
