#include "mirado/host/control_link.h"

#include <algorithm>
#include <chrono>

#include "mirado/control/control_impl.h"
#include "mirado/host/host_json.h"

namespace qv::host {
namespace {

// Calls a page may have waiting at once; more are refused, so a page calling in a loop cannot
// grow the host's memory.
constexpr int kMaxQueuedCalls = 64;
constexpr std::chrono::milliseconds kStateInterval{100};

std::vector<control::MethodArg> ToMethodArgs(const std::vector<BrowserArg>& args) {
  std::vector<control::MethodArg> out;
  for (const auto& a : args) std::visit([&](const auto& v) { out.emplace_back(v); }, a);
  return out;
}

}  // namespace

ControlLink::ControlLink(std::shared_ptr<Outbox> outbox)
    : outbox_(std::move(outbox)), ui_(outbox_), callThread_([this] { RunCalls(); }) {}

ControlLink::~ControlLink() {
  Shutdown();
  calls_.Close();
  if (callThread_.joinable()) callThread_.join();  // Create may still be running: let it finish
  {
    std::lock_guard lock(drain_->mutex);  // waits for a drain under way
    drain_->link = nullptr;
  }
  live_ = nullptr;
  if (control_) control_->Destroy();               // the stop sequence; closes the event queue
  control_.reset();
  outbox_->Close();
}

void ControlLink::Shutdown() {
  shuttingDown_ = true;
  ui_.Close();
}

void ControlLink::Queue(Job job, int64_t callId) {
  if (queuedCalls_ >= kMaxQueuedCalls) {
    if (callId >= 0) outbox_->SendText(ResultErrorJson(callId, "busy"));
    else outbox_->SendText(ErrorJson("busy: too many requests waiting"));
    return;
  }
  ++queuedCalls_;
  if (!calls_.Post(std::move(job))) --queuedCalls_;
}

void ControlLink::RunCalls() {
  while (auto job = calls_.Pop()) {
    --queuedCalls_;
    if (!shuttingDown_) (*job)();
  }
}

void ControlLink::Handle(BrowserMessage message) {
  if (auto* create = std::get_if<CreateMessage>(&message)) {
    if (created_.exchange(true)) return outbox_->SendText(ErrorJson("the control was already created"));
    return Queue([this, m = std::move(*create)]() mutable { Create(std::move(m)); });
  }
  if (auto* answer = std::get_if<AnswerMessage>(&message)) {
    ui_.Answer(*answer);  // an answer to no waiting question is stale: ignored
    return;
  }
  if (!created_) return outbox_->SendText(ErrorJson("create the control first"));
  std::visit(
      [this](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, CallMessage>) {
          Queue(
              [this, m] {
                if (!control_) return outbox_->SendText(ResultErrorJson(m.id, "no control"));
                outbox_->SendText(ResultJson(m.id, control_->CallMethod(m.method, ToMethodArgs(m.args))));
              },
              m.id);
        } else if constexpr (std::is_same_v<T, AckMessage>) {
          // Acks come straight from the network thread: PictureShown never waits.
          for (int camera = 1; camera <= 6; ++camera) {
            if (!(m.cameras & (1u << (camera - 1)))) continue;
            ++picturesAcked_;
            if (auto* control = live_.load()) {
              control->PictureShown(camera);
              // A picture that came while the page painted goes out from here, a thread hop
              // sooner than through the event thread (which then finds nothing left to take).
              SendPicture(*control, camera);
            }
          }
        } else if constexpr (std::is_same_v<T, CommandMessage>) {
          Queue([this, m] {
            if (!control_) return;
            if (m.camera == 0) control_->Command(m.command);
            else control_->CameraCommand(m.camera, m.command);
          });
        } else if constexpr (std::is_same_v<T, SelectMessage>) {
          Queue([this, m] {
            if (!control_) return;
            if (m.list == "rate") control_->SelectFrameRate(m.index);
            else control_->SelectDwellTime(m.index);
          });
        } else if constexpr (std::is_same_v<T, ClickMessage>) {
          Queue([this, m] { if (control_) control_->ClickCamera(m.camera, m.dbl); });
        } else if constexpr (std::is_same_v<T, ResizeMessage>) {
          Queue([this, m] { if (control_) control_->Resize(m.width, m.height); });
        }
      },
      message);
}

void ControlLink::Create(CreateMessage m) {
  log_.Info("creating a control for " + m.pageUrl);
  control::ControlOptions options;
  options.dialogs = &ui_;
  auto control = control::CreateControl(m.pageUrl, std::move(m.params), ui_, m.width, m.height, std::move(options));
  if (!control) {
    log_.Warning("no control for " + m.pageUrl + ": no server address");
    outbox_->SendText(CreatedJson(false, "no server address: set ServerURL or open the page from the video server"));
    return;
  }
  control_ = std::move(control);
  live_ = control_.get();
  outbox_->SendText(CreatedJson(true, ""));
  {
    std::lock_guard lock(drain_->mutex);
    drain_->link = this;
    statePending_ = true;  // the first state, with the first drain
  }
  control_->Events().SetWakeup([this] { ScheduleDrain(); });
  ScheduleDrain();  // what the control posted before the wakeup was set
}

// One drain at a time is scheduled; a post while it waits adds nothing. Any thread.
void ControlLink::ScheduleDrain(std::chrono::milliseconds delay) {
  const bool timed = delay.count() != 0;
  if (!timed && drain_->scheduled.exchange(true)) return;
  outbox_->Dispatch(
      [drain = drain_, timed] {
        std::lock_guard lock(drain->mutex);
        if (!timed) drain->scheduled = false;
        if (drain->link) drain->link->DrainEvents(timed);
      },
      delay);
}

// The state goes out at most every kStateInterval: the rate texts and status icons change with
// the pictures, and a page needs no more than a few redraws of them a second. A change after a
// quiet spell goes out at once. Network thread, under the drain's lock.
void ControlLink::DrainEvents(bool timer) {
  using Clock = std::chrono::steady_clock;
  if (timer) stateTimer_ = false;
  auto& events = control_->Events();
  while (auto event = events.TryPop()) {
    if (std::holds_alternative<control::StateChanged>(*event)) {
      statePending_ = true;
    } else if (const auto* p = std::get_if<control::PictureReady>(&*event)) {
      SendPicture(*control_, p->camera);
    } else if (const auto* t = std::get_if<control::Tone>(&*event)) {
      outbox_->SendText(ToneJson(t->frequencyHz, t->durationMs));
    }
  }
  if (!statePending_) return;
  const auto now = Clock::now();
  if (now >= nextState_) {
    SendState();
    statePending_ = false;
    nextState_ = now + kStateInterval;
  } else if (!stateTimer_) {
    stateTimer_ = true;
    ScheduleDrain(std::chrono::duration_cast<std::chrono::milliseconds>(nextState_ - now) + std::chrono::milliseconds(1));
  }
}

void ControlLink::SendPicture(control::OvalinkControl& control, int camera) {
  if (camera < 1 || camera > 6) return;
  std::lock_guard lock(framesMutex_);
  // Each camera's message is reused once the network thread has let go of it (the control hands
  // out a camera's next picture only after the page acknowledged the last, so it usually has);
  // the outbox has released its frame buffer by then.
  auto& frame = frames_[static_cast<std::size_t>(camera - 1)];
  if (!frame || frame.use_count() != 1) frame = std::make_shared<PictureFrame>();
  else std::atomic_thread_fence(std::memory_order_acquire);  // pairs with the release of the other reference
  control::PictureInfo info;
  if (!control.TakePicture(camera, frame->picture, info)) return;
  info.camera = camera;
  PictureHead(info, frame->head);
  ++picturesSent_;
  outbox_->SendPicture(camera, frame);
}

void ControlLink::SendState() { outbox_->SendState(StateJson(control_->State())); }

}  // namespace qv::host
