/*
 * Keeps every set timer in a map keyed by id and has one worker thread that picks the timer with
 * the earliest due time, sleeps on wake_ until then and fires it. Add and Kill change the map
 * under mutex_ and notify wake_ so the worker rechecks its wait. Fire records the firing id in
 * running_ and signals idle_ when the callback ends, which is what Kill waits for from other
 * threads.
 */
#include "common/platform/timer_service.h"

#include <algorithm>
#include <exception>
#include <string>

#include "common/log.h"

namespace qv::platform {

TimerService::TimerService() : worker_([this] { Run(); }) {}

TimerService::~TimerService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    timers_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

TimerId TimerService::SetPeriodic(std::chrono::milliseconds period, Callback callback) {
  // A period under 1 ms is raised to 1 ms (0 ms becomes 1 ms), so a periodic timer cannot fall due
  // again and again at once; the first tick is one step from now.
  Clock::duration step = std::max<Clock::duration>(period, std::chrono::milliseconds(1));
  return Add(step, step, std::move(callback));
}

TimerId TimerService::SetOneShot(std::chrono::milliseconds delay, Callback callback) {
  // A zero period is what Fire takes to mean one-shot; a negative delay becomes zero, so the timer
  // is due at once.
  return Add(std::max<Clock::duration>(delay, Clock::duration::zero()), Clock::duration::zero(),
             std::move(callback));
}

TimerId TimerService::Add(Clock::duration delay, Clock::duration period, Callback callback) {
  TimerId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    timers_.emplace(id, Timer{Clock::now() + delay, period,
                              std::make_shared<Callback>(std::move(callback))});
  }
  // The worker may be sleeping until a later timer, so it is woken to recheck which timer is
  // earliest.
  wake_.notify_all();
  return id;
}

bool TimerService::Kill(TimerId id) {
  std::unique_lock lock(mutex_);
  const bool wasSet = timers_.erase(id) > 0;
  // On the worker itself, inside a callback, running_ may equal id and the wait would never end,
  // so Kill returns at once there.
  if (std::this_thread::get_id() != worker_.get_id()) {
    idle_.wait(lock, [&] { return running_ != id; });
  }
  return wasSet;
}

void TimerService::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // A linear search over all timers; among equal due times the smallest id wins, as the map is
    // ordered by id.
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
      return a.second.due < b.second.due;
    });
    if (next == timers_.end()) {
      wake_.wait(lock);
    } else if (const Clock::time_point due = next->second.due; Clock::now() < due) {
      wake_.wait_until(lock, due);  // a copy: the timer may go while we wait
    } else {
      Fire(lock, next);
    }
  }
}

// Runs one due timer's callback with the lock released; reschedules or removes it first so
// that the callback may set or kill timers, itself included.
void TimerService::Fire(std::unique_lock<std::mutex>& lock, std::map<TimerId, Timer>::iterator timer) {
  const TimerId id = timer->first;
  std::shared_ptr<Callback> callback = timer->second.callback;
  if (timer->second.period == Clock::duration::zero()) {
    timers_.erase(timer);
  } else {
    Timer& t = timer->second;
    // Example: with a period of 100 ms and due 1000, firing at 1050 gives due 1100; firing at 1250
    // finds 1100 already past and sets 1350, dropping the missed ticks.
    t.due += t.period;
    if (const auto now = Clock::now(); t.due <= now) t.due = now + t.period;
  }
  running_ = id;
  lock.unlock();
  try {
    (*callback)();
  } catch (const std::exception& e) {
    Logger("timer").Error("timer callback failed: " + std::string(e.what()));
  } catch (...) {
    Logger("timer").Error("timer callback failed");
  }
  lock.lock();
  running_ = 0;
  idle_.notify_all();
}

}  // namespace qv::platform
