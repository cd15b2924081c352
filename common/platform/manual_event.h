// A manual-reset event: once set it stays set, releasing every waiter, until reset. A thread that
// is paused (the stream thread while no camera is wanted) waits on one of these. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qv::platform {

class ManualEvent {
 public:
  explicit ManualEvent(bool initiallySet = false) : set_(initiallySet) {}
  ManualEvent(const ManualEvent&) = delete;
  ManualEvent& operator=(const ManualEvent&) = delete;

  // Sets the event and releases all current and later waiters until Reset.
  void Set();
  void Reset();
  bool IsSet() const;

  // Blocks until the event is set.
  void Wait() const;

  // Blocks until the event is set or `timeout` passed; true when it is set.
  bool WaitFor(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_;
};

}  // namespace qv::platform
