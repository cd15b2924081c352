// An owner's queue of typed events (camera state changed, minute tick ...). Any thread posts;
// the owner's thread takes them in posting order, waiting when there are none.
// T is usually a std::variant of the owner's event structs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace qv::platform {

template <class T>
class EventQueue {
 public:
  EventQueue() = default;
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Appends `event` and wakes one waiter (and the wakeup callback). Returns false, dropping the
  // event, once the queue is closed. Any thread.
  bool Post(T event) {
    std::function<void()> wakeup;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      events_.push_back(std::move(event));
      wakeup = wakeup_;
    }
    available_.notify_one();
    if (wakeup) wakeup();
    return true;
  }

  // The oldest event, or nullopt when there is none. Never blocks. Any thread.
  std::optional<T> TryPop() {
    std::lock_guard lock(mutex_);
    return TakeFront();
  }

  // Waits for the oldest event; nullopt once the queue is closed and empty.
  std::optional<T> Pop() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return closed_ || !events_.empty(); });
    return TakeFront();
  }

  // As Pop, but gives up with nullopt after `timeout` (IsClosed tells the two apart).
  template <class Rep, class Period>
  std::optional<T> Pop(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    available_.wait_for(lock, timeout, [&] { return closed_ || !events_.empty(); });
    return TakeFront();
  }

  // Refuses further posts and wakes every waiter. Events already queued can still be taken.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    available_.notify_all();
  }

  bool IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

  // A callback run on the posting thread after each successful Post, outside the queue's lock:
  // lets an owner that waits on something else (an I/O loop) learn that events are waiting. It
  // must not block. Set it before other threads post.
  void SetWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(wakeup);
  }

 private:
  std::optional<T> TakeFront() {
    if (events_.empty()) return std::nullopt;
    std::optional<T> event(std::move(events_.front()));
    events_.pop_front();
    return event;
  }

  mutable std::mutex mutex_;
  std::condition_variable available_;
  std::deque<T> events_;
  std::function<void()> wakeup_;
  bool closed_ = false;
};

}  // namespace qv::platform
