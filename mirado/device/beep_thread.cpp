/*
 * Implements the bounded semaphore and the beep loop. Release from any thread adds a unit up to
 * the maximum, Run takes one unit per tone and alternates the two tones, and Stop sets the stop
 * flag, interrupts the semaphore and joins.
 */
#include "mirado/device/beep_thread.h"

#include <chrono>

namespace qv::device {

bool CountingSemaphore::Release() {
  {
    std::lock_guard lock(mutex_);
    // A refused release changes nothing, so beeps beyond the two pending are dropped, not queued.
    if (count_ >= maximum_) return false;
    ++count_;
  }
  cv_.notify_one();
  return true;
}

bool CountingSemaphore::Acquire() {
  std::unique_lock lock(mutex_);
  // An interrupt ends the wait even when units remain; pending tones are then never sounded.
  cv_.wait(lock, [&] { return interrupted_ || count_ > 0; });
  if (interrupted_) return false;
  --count_;
  return true;
}

void CountingSemaphore::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  cv_.notify_all();
}

int CountingSemaphore::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

CBeepThread::CBeepThread(std::function<void(int, int)> tone) : tone_(std::move(tone)) {}

CBeepThread::~CBeepThread() { Stop(); }

void CBeepThread::Start() {
  std::lock_guard lock(stopMutex_);
  // After Stop, Start does nothing, so a stopped beep thread never restarts.
  if (thread_.joinable() || stop_) return;
  thread_ = std::thread([this] { Run(); });
}

void CBeepThread::Stop() {
  {
    std::lock_guard lock(stopMutex_);
    stop_ = true;
  }
  stopCv_.notify_all();
  semaphore_.Interrupt();
  // The join is skipped when Stop runs on the beep thread itself, which could not join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CBeepThread::Run() {
  bool first = true;
  while (semaphore_.Acquire()) {
    const int hz = first ? kFirstToneHz : kSecondToneHz;
    const int ms = first ? kFirstToneMs : kSecondToneMs;
    first = !first;
    if (tone_) tone_(hz, ms);
    // The tone's length passes before the next one; a stop cuts it short.
    std::unique_lock lock(stopMutex_);
    // wait_for returns true only when stop_ was set, which ends the loop mid-pause.
    if (stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_; })) return;
  }
}

}  // namespace qv::device
