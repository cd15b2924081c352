// Periodic and one-shot timers on the steady clock, served by one worker thread. Callbacks run
// on that thread and should only post to their owner's queue (PostEvery/PostAfter do exactly
// that); a slow callback delays the other timers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "common/platform/event_queue.h"

namespace qv::platform {

using TimerId = std::uint64_t;  // 0 is never a timer

class TimerService {
 public:
  using Clock = std::chrono::steady_clock;
  using Callback = std::function<void()>;

  // Starts the worker thread.
  TimerService();
  // Kills every timer and joins the worker. Must not run on the worker (inside a callback).
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // Runs `callback` every `period` (at least 1 ms), the first time one period from now. Ticks
  // that fall due while the worker is late are not made up: the next tick is then one period
  // after the late one. Any thread, callbacks included.
  TimerId SetPeriodic(std::chrono::milliseconds period, Callback callback);

  // Runs `callback` once, `delay` from now. Any thread, callbacks included.
  TimerId SetOneShot(std::chrono::milliseconds delay, Callback callback);

  // Stops a timer. When Kill returns, the timer's callback is not running and will not run
  // again (from another thread it waits for a callback in progress; from inside the timer's own
  // callback it returns at once). True when the timer was still set; false for an unknown id, a
  // killed timer or a one-shot that already fired.
  bool Kill(TimerId id);

  // Timers that post a copy of `event` to `queue`, which must outlive the timer.
  template <class T>
  TimerId PostEvery(std::chrono::milliseconds period, EventQueue<T>& queue, T event) {
    return SetPeriodic(period, [&queue, event] { queue.Post(event); });
  }
  template <class T>
  TimerId PostAfter(std::chrono::milliseconds delay, EventQueue<T>& queue, T event) {
    return SetOneShot(delay, [&queue, event] { queue.Post(event); });
  }

 private:
  struct Timer {
    Clock::time_point due;
    Clock::duration period;  // zero for a one-shot
    std::shared_ptr<Callback> callback;
  };

  TimerId Add(Clock::duration delay, Clock::duration period, Callback callback);
  void Run();
  void Fire(std::unique_lock<std::mutex>& lock, std::map<TimerId, Timer>::iterator timer);

  std::mutex mutex_;
  std::condition_variable wake_;  // timers changed or stopping
  std::condition_variable idle_;  // a callback finished
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
  TimerId running_ = 0;
  bool stopping_ = false;
  std::thread worker_;  // last: starts when everything above exists
};

}  // namespace qv::platform
