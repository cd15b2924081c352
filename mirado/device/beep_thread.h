// The alarm-sound thread of a session: every frame evaluation that shows the beep on releases one
// unit of a counting semaphore (count 0 at the start, at most 2, so at most two tones wait);
// the thread takes one unit per tone and sounds it, alternating 1500 Hz for 160 ms and 3000 Hz
// for 80 ms, first tone first. A tone is sounded by the `tone` callback (an event to the face,
// which plays it); the thread then waits the tone's length, as the system beep it stands for
// blocks, so that tones never pile up faster than they are heard.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::device {

inline constexpr int kFirstToneHz = 1500;
inline constexpr int kFirstToneMs = 160;
inline constexpr int kSecondToneHz = 3000;
inline constexpr int kSecondToneMs = 80;

// A counting semaphore with a maximum: a release beyond the maximum is refused (false) and
// changes nothing. Thread-safe.
class CountingSemaphore {
 public:
  CountingSemaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}
  bool Release();
  // Waits until a unit is there or `Interrupt` was called; true when a unit was taken.
  bool Acquire();
  // Ends every wait, now and later.
  void Interrupt();
  int count() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int count_;
  const int maximum_;
  bool interrupted_ = false;
};

class CBeepThread {
 public:
  // `tone(frequencyHz, durationMs)` runs on the beep thread for every tone.
  explicit CBeepThread(std::function<void(int frequencyHz, int durationMs)> tone);
  ~CBeepThread();  // Stop()
  CBeepThread(const CBeepThread&) = delete;
  CBeepThread& operator=(const CBeepThread&) = delete;

  // Starts the thread (once); Stop sets the stop flag, ends the wait and joins. Idempotent.
  void Start();
  void Stop();
  // One tone is due: false when two are pending already (the release is refused). Any thread.
  bool Release() { return semaphore_.Release(); }
  int pending() const { return semaphore_.count(); }

 private:
  void Run();

  std::function<void(int, int)> tone_;
  CountingSemaphore semaphore_{0, 2};
  std::mutex stopMutex_;
  std::condition_variable stopCv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace qv::device
