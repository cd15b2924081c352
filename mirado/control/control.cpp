/*
 * Runs the control on one dedicated thread that takes queued tasks one at a time. Post queues a
 * task without waiting, and Call queues one and blocks until it has run. Creating the frame is the
 * first task. After each task, Run checks whether the frame now exists and publishes it under
 * frameMutex_. From then on State, TakePicture and PictureShown read the frame directly under that
 * mutex and never go through the queue. Destroy runs the control's own stop as a task, then stops
 * the queue, joins the thread and closes the event queue.
 */
#include "mirado/control/control.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/platform/timer_service.h"
#include "mirado/control/control_impl.h"
#include "mirado/control/ovalink_ctrl.h"
#include "mirado/control/recorder_link.h"

namespace qv::control {

// The table is indexed by offset from kCmdCam1: 59186 - 59168 = 18 gives "Snapshot - save a jpg".
// Its 20 entries cover kCmdCam1 through kCmdRecord.
std::string_view CommandText(int commandId) {
  static constexpr std::string_view kTexts[] = {
      "Cam1 On/Off", "Cam2 On/Off", "Cam3 On/Off", "Cam4 On/Off", "Cam5 On/Off", "Cam6 On/Off",
      "Turn on all camera", "Turn off all camera", "Rotate cameras", "Service Condition - server",
      "Beep/DO mask control", "Disk Manager", "Run player", "Information/Upgrade check/Root Login",
      "Voice connect/disconnect", "Service Condition - camera", "Configuration", "PTZ control interface",
      "Snapshot - save a jpg", "Record Start/Stop"};
  // kCmdAbout lies below kCmdCam1, so it must be checked before the range test.
  if (commandId == kCmdAbout) return "About";
  if (commandId < kCmdCam1 || commandId > kCmdRecord) return {};
  return kTexts[commandId - kCmdCam1];
}

namespace {

class ControlImpl final : public OvalinkControl {
 public:
  ControlImpl(std::unique_ptr<COvalinkCtrl> ctrl, platform::UiSink& ui, int width, int height, ControlOptions options)
      : ctrl_(std::move(ctrl)) {
    MainFrameEnv env;
    env.ui = &ui;
    env.timers = &timers_;
    env.post = [this](std::function<void()> task) { Post(std::move(task)); };
    env.stateChanged = [this] { events_.Post(StateChanged{}); };
    env.pictureReady = [this](int camera) { events_.Post(PictureReady{camera}); };
    env.openRecorder = options.openRecorder ? std::move(options.openRecorder) : StoreRecorderOpener(ui);
    env.tone = [this](int hz, int ms) { events_.Post(Tone{hz, ms}); };
    env.dialogs = options.dialogs;
    env.receiveTimeoutMs = options.receiveTimeoutMs;
    env.retryDelayMs = options.retryDelayMs;
    // thread_ is assigned in the body, so every member the thread touches is already constructed.
    // The frame task queued next waits in tasks_ until the thread takes it.
    thread_ = std::thread([this] { Run(); });
    // The lambda is mutable so that env can be moved out of the capture into CreateFrame.
    Post([this, env = std::move(env), width, height]() mutable { ctrl_->CreateFrame(std::move(env), width, height); });
  }
  ~ControlImpl() override { Destroy(); }

  platform::EventQueue<ControlEvent>& Events() override { return events_; }

  MainFrameState State() const override {
    // The frame exists from the first task on; until then the control is starting.
    std::lock_guard lock(frameMutex_);
    // Until the first task has created the frame, the default state is returned, whose phase is
    // Starting.
    if (!frame_) return {};
    return frame_->Snapshot();
  }

  using OvalinkControl::TakePicture;
  bool TakePicture(int camera, FacePicture& picture, PictureInfo& info) override {
    std::lock_guard lock(frameMutex_);
    return frame_ && frame_->TakePicture(camera, picture, info);
  }

  void PictureShown(int camera) override {
    std::lock_guard lock(frameMutex_);
    if (frame_) frame_->PictureShown(camera);
  }

  int CallMethod(std::string_view name, const std::vector<MethodArg>& args) override {
    // If Call returns without running the task because the queue is stopping, the caller gets
    // kNoSuchMethod.
    int result = kNoSuchMethod;
    Call([&] { result = ctrl_->Invoke(name, args); });
    return result;
  }
  void Command(int commandId) override {
    // Capturing by reference holds because Call does not return until the task has run, unless it
    // queues nothing.
    Call([&] { ctrl_->Command(commandId); });
  }
  void CameraCommand(int camera, int commandId) override {
    Call([&] { ctrl_->CameraCommand(camera, commandId); });
  }
  void SelectFrameRate(int entry) override {
    Call([&] { if (auto* f = ctrl_->frame()) f->SelectFrameRate(entry); });
  }
  void SelectDwellTime(int entry) override {
    Call([&] { if (auto* f = ctrl_->frame()) f->SelectDwellTime(entry); });
  }
  void ClickCamera(int camera, bool doubleClick) override {
    if (!doubleClick) return;
    // Only a double click acts; the 1-based camera number becomes the 0-based index
    // ToggleSingleView takes.
    Call([&] { if (auto* f = ctrl_->frame()) f->ToggleSingleView(camera - 1); });
  }
  void Resize(int width, int height) override {
    Call([&] { if (auto* f = ctrl_->frame()) f->Resize(width, height); });
  }

  void Destroy() override {
    // Holding destroyMutex_ for the whole sequence makes a second or concurrent Destroy wait and
    // then return. This is how the destructor's call becomes a no-op after an explicit Destroy.
    std::lock_guard once(destroyMutex_);
    if (destroyed_) return;
    Call([&] { ctrl_->Destroy(); });
    {
      std::lock_guard lock(taskMutex_);
      stopping_ = true;
    }
    taskCv_.notify_all();
    if (thread_.joinable()) thread_.join();
    events_.Close();
    destroyed_ = true;
  }

 private:
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(taskMutex_);
      // Once stopping, tasks are dropped without running.
      if (stopping_) return;
      tasks_.push_back(std::move(task));
    }
    taskCv_.notify_one();
  }

  // Runs `work` on the control's thread and waits for it (inline when already there).
  void Call(const std::function<void()>& work) {
    // Waiting on its own thread would never end, so the work runs inline there.
    if (std::this_thread::get_id() == thread_.get_id()) return work();
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    {
      std::lock_guard lock(taskMutex_);
      if (stopping_) return;
      // m, cv and done live on Call's stack; the wait below keeps them alive until the task has
      // signalled.
      tasks_.push_back([&] {
        work();
        std::lock_guard l(m);
        done = true;
        cv.notify_all();
      });
    }
    taskCv_.notify_one();
    std::unique_lock l(m);
    cv.wait(l, [&] { return done; });
  }

  void Run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(taskMutex_);
        taskCv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        // With stopping_ set, the loop still drains every queued task and returns only once the
        // queue is empty.
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      // frame_ is written only on this thread, so reading it here without frameMutex_ is
      // consistent.
      if (!frame_) PublishFrame();
    }
  }

  // The frame is handed to the faces once its start is over. Its cameras stream before that: a
  // face that was told of a picture (or of a change) then got nothing from TakePicture (or a
  // starting state), and a camera announces its waiting picture only once. So every camera and
  // the state are announced again here, or a camera would wait for a face that never asks.
  void PublishFrame() {
    {
      std::lock_guard lock(frameMutex_);
      frame_ = ctrl_->frame();
      if (!frame_) return;
    }
    events_.Post(StateChanged{});
    // All six numbers are announced even on a server with fewer cameras; TakePicture then finds no
    // picture for the missing ones.
    for (int camera = 1; camera <= 6; ++camera) events_.Post(PictureReady{camera});
  }

  std::unique_ptr<COvalinkCtrl> ctrl_;
  platform::TimerService timers_;
  platform::EventQueue<ControlEvent> events_;
  mutable std::mutex frameMutex_;
  CQuvaMainFrame* frame_ = nullptr;  // set once the frame exists
  std::mutex taskMutex_;
  std::condition_variable taskCv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::mutex destroyMutex_;
  bool destroyed_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<OvalinkControl> CreateControl(std::string pageUrl,
                                              std::vector<std::pair<std::string, std::string>> params,
                                              platform::UiSink& ui, int width, int height, ControlOptions options) {
  auto ctrl = std::make_unique<COvalinkCtrl>(std::move(pageUrl), params);
  // No address means no ControlImpl, so no thread is started.
  if (!ctrl->FindAddress()) return nullptr;
  return std::make_unique<ControlImpl>(std::move(ctrl), ui, width, height, std::move(options));
}

std::unique_ptr<OvalinkControl> OvalinkControl::Create(std::string pageUrl,
                                                       std::vector<std::pair<std::string, std::string>> params,
                                                       platform::UiSink& ui, int width, int height) {
  return CreateControl(std::move(pageUrl), std::move(params), ui, width, height, {});
}


}  // namespace qv::control
