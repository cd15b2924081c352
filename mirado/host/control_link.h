// One page's control: the OvalinkControl, the page's questions (BrowserUiSink), the relay of the
// control's event queue to the page (drained on the network thread, which the queue wakes) and a
// thread that carries out the page's calls (methods and commands block until the control's
// thread has done them, so they never run on the network thread).
//
// Lifetime: made by the WebSocket session on the page's first message; destroyed (off the
// network thread) when the page closes: questions get their defaults, then the control's stop
// sequence runs, then the call thread ends.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "common/platform/event_queue.h"
#include "mirado/control/control.h"
#include "mirado/host/browser_message.h"
#include "mirado/host/browser_ui_sink.h"
#include "mirado/host/outbox.h"

namespace qv::host {

class ControlLink {
 public:
  // `outbox` receives everything for the page; it is released when the link is destroyed.
  explicit ControlLink(std::shared_ptr<Outbox> outbox);
  ~ControlLink();  // the stop sequence; blocks until the control and both threads have ended
  ControlLink(const ControlLink&) = delete;
  ControlLink& operator=(const ControlLink&) = delete;

  // Acts on one validated message of the page. Never blocks: work that waits for the control is
  // queued for the call thread. Network thread.
  void Handle(BrowserMessage message);

  // Starts the stop sequence without waiting: questions answered with defaults, no more calls
  // accepted. Any thread. The destructor finishes it.
  void Shutdown();

  // Pictures sent to the page and acknowledged by it so far.
  uint64_t picturesSent() const { return picturesSent_; }
  uint64_t picturesAcked() const { return picturesAcked_; }

 private:
  using Job = std::function<void()>;
  void Queue(Job job, int64_t callId = -1);
  void RunCalls();
  // Takes every event the control posted; on the network thread, woken by the control's queue.
  void DrainEvents(bool timer);
  void ScheduleDrain(std::chrono::milliseconds delay = {});
  void Create(CreateMessage message);
  // Takes the camera's waiting picture, if any, and sends it. Event or network thread.
  void SendPicture(control::OvalinkControl& control, int camera);
  void SendState();

  Logger log_{"host"};
  std::shared_ptr<Outbox> outbox_;
  BrowserUiSink ui_;
  std::unique_ptr<control::OvalinkControl> control_;  // set once by Create on the call thread
  std::atomic<control::OvalinkControl*> live_{nullptr};  // control_ once made, for the network thread
  std::atomic<bool> created_{false};
  std::atomic<bool> shuttingDown_{false};
  platform::EventQueue<Job> calls_;
  std::atomic<int> queuedCalls_{0};
  std::mutex framesMutex_;
  std::array<std::shared_ptr<PictureFrame>, 6> frames_;  // per camera, reused; under framesMutex_
  std::atomic<uint64_t> picturesSent_{0};
  std::atomic<uint64_t> picturesAcked_{0};
  std::jthread callThread_;
  // What the network thread's drains reach: the link until it is being destroyed.
  struct Drain {
    std::mutex mutex;
    ControlLink* link = nullptr;
    std::atomic<bool> scheduled{false};
  };
  std::shared_ptr<Drain> drain_ = std::make_shared<Drain>();
  bool statePending_ = false;                          // network thread
  std::chrono::steady_clock::time_point nextState_{};  // network thread
  bool stateTimer_ = false;                            // network thread
};

}  // namespace qv::host
