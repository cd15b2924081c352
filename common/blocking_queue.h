// A bounded queue between threads: a ring of 128 slots. Put never blocks (a full ring refuses);
// Take blocks while the ring is empty. Destroy wakes every waiter (they get nothing) and returns
// once they have left. Thread-safe.
//
// A producer that queues several items in a burst may put them quietly (PutQuietly) and wake
// the taker once (WakeTaker): every wake-up of a sleeping taker costs a system call on each side
// and a context switch, and the taker takes whatever is queued before it sleeps again. The
// producer then owes the wake-up: an item put quietly waits until WakeTaker, a Put, or Destroy.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace qv {

template <class T, std::size_t Capacity = 128>
class BlockingQueue {
 public:
  BlockingQueue() = default;
  ~BlockingQueue() { Destroy(); }
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  // 1 when queued, 0 when the ring is full or the queue is being destroyed.
  int Put(T item) {
    std::unique_lock lock(mutex_);
    if (!PushLocked(std::move(item))) return 0;
    NotifyTaker(lock);
    return 1;
  }

  // As Put, but a waiting taker is not woken: the caller calls WakeTaker (or Put) later.
  int PutQuietly(T item) {
    std::lock_guard lock(mutex_);
    return PushLocked(std::move(item)) ? 1 : 0;
  }

  // Wakes a waiting taker when items are queued; costs no system call when none waits.
  void WakeTaker() {
    std::unique_lock lock(mutex_);
    if (count_ > 0) NotifyTaker(lock);
  }

  // The oldest item, waiting while there is none; nullopt once the queue is being destroyed.
  std::optional<T> Take() {
    std::unique_lock lock(mutex_);
    ++waiters_;
    changed_.wait(lock, [&] { return closing_ || count_ > 0; });
    --waiters_;
    if (closing_) {
      changed_.notify_all();  // the acknowledgement Destroy waits for
      return std::nullopt;
    }
    return PopLocked();
  }

  // The oldest item without waiting; nullopt when empty.
  std::optional<T> TryTake() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return std::nullopt;
    return PopLocked();
  }

  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // The threads waiting in Take now.
  int WaitingCount() const {
    std::lock_guard lock(mutex_);
    return waiters_;
  }

  void Destroy() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return waiters_ == 0; });
  }

 private:
  bool PushLocked(T&& item) {
    if (closing_ || count_ == Capacity) return false;
    ring_[(head_ + count_) % Capacity] = std::move(item);
    ++count_;
    return true;
  }

  // A taker that is not waiting will find the items itself: no wake-up system call then. The
  // mutex is released first so that the woken taker does not block on it at once.
  void NotifyTaker(std::unique_lock<std::mutex>& lock) {
    const bool wake = waiters_ > 0;
    lock.unlock();
    if (wake) changed_.notify_one();
  }

  T PopLocked() {
    T item = std::move(ring_[head_]);
    head_ = (head_ + 1) % Capacity;
    --count_;
    return item;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::array<T, Capacity> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  int waiters_ = 0;
  bool closing_ = false;
};

}  // namespace qv
