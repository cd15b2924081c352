/*
 * A flag guarded by mutex_, with changed_ signalled on Set. Waiters test set_ under the lock
 * through a predicate, so a Set made before the wait is not missed and spurious wakeups loop.
 */
#include "common/platform/manual_event.h"

namespace qv::platform {

void ManualEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  // Notifies after the lock is released, so woken waiters need not block on mutex_.
  changed_.notify_all();
}

void ManualEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool ManualEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

void ManualEvent::Wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return set_; });
}

bool ManualEvent::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return set_; });
}

}  // namespace qv::platform
