#include "player/playback/play_wnd.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/text_compare.h"

namespace qv::player {

int64_t PacingWait(int64_t spacingMs, double factor, int64_t elapsedMs) {
  const auto wait = static_cast<int64_t>(static_cast<double>(spacingMs) / factor);
  return std::max<int64_t>(0, std::min<int64_t>(wait, kMaxWaitMs) - elapsedMs);
}

CPlayWnd::CPlayWnd(PlayView& view, CPlayList& list, const ModelTable* models, PlaySource source, PlayEventSink* sink,
                   SbPool* pool)
    : view_(view), list_(list), image_(models), source_(std::move(source)), sink_(sink), pool_(pool) {
  list_.SetSkip(kSpeedSkips[kDefaultSpeed]);
}

CPlayWnd::~CPlayWnd() {
  StopPumpAndJoin(kCmdClosing);
  std::lock_guard lock(mutex_);
  clipBase_.clear();
}

void CPlayWnd::StopPumpAndJoin(int command) {
  {
    std::lock_guard lock(mutex_);
    if (pump_.joinable()) {
      command_ = command;
      pauseEvent_ = false;
      stopEvent_ = true;
      suspended_ = false;  // resumed whatever the state: the pump must see the stop
    }
  }
  wake_.notify_all();
  // The pump sees the stop within one cycle: its pacing wait wakes on it, and a reader's
  // waits are bounded (6 s for a recording server).
  if (pump_.joinable()) pump_.join();
}

void CPlayWnd::Resume() {
  {
    // A pump that has not yet reached its pause point must not suspend on this cycle: a step
    // asked for just before it got there would be lost otherwise.
    std::lock_guard lock(mutex_);
    suspended_ = false;
    resumeRequested_ = true;
  }
  wake_.notify_all();
}

void CPlayWnd::SetEvents(bool stop, bool pause) {
  stopEvent_ = stop;
  pauseEvent_ = pause;
}

void CPlayWnd::ListReady() {
  std::lock_guard lock(mutex_);
  if (list_.Count() > 0) {
    list_.Rewind();
    command_ = kCmdListReady;
    state_ = kStateReady;
  } else {
    list_.Reset();
    state_ = kStateIdle;
  }
}

void CPlayWnd::NewList() {
  bool running;
  {
    std::lock_guard lock(mutex_);
    running = pump_.joinable();
    if (!running) {
      command_ = kCmdNewList;
      if (state_ == kStateReady) state_ = kStateIdle;
    }
  }
  if (running) {
    StopPumpAndJoin(kCmdNewList);
    OnImgPumpAborted();  // its note, when it comes, finds nothing left to do
    return;
  }
  list_.Reset();
  image_.Reset();
}

void CPlayWnd::StartPumpIfReady() {
  // Called with the lock held.
  if (state_ != kStateReady) return;
  if (pump_.joinable() && !pumpEnded_) return;  // already running
  if (pump_.joinable()) pump_.join();  // a pump that ended but was not yet collected
  suspended_ = false;
  resumeRequested_ = false;
  pumpEnded_ = false;
  pump_ = std::thread([this] { ImgPumpThread(); });
}

void CPlayWnd::PlayForward() {
  if (state() == kStateIdle) return;  // only this thread leaves or enters state 0
  // The list accepts before the pump may run: at the fastest speed it meets the first event
  // records at once.
  if (sink_) sink_->SetAccepting(true);
  {
    std::lock_guard lock(mutex_);
    StartPumpIfReady();
    command_ = kCmdPlayForward;
    SetEvents(false, false);
    state_ = kStateForward;
  }
  Resume();
}

void CPlayWnd::PlayBackward() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == kStateIdle) return;
    StartPumpIfReady();
    command_ = kCmdPlayBackward;
    SetEvents(false, false);
    state_ = kStateBackward;
  }
  Resume();
  if (sink_) {
    sink_->SetAccepting(false);
    sink_->Clear();
  }
}

void CPlayWnd::Pause() {
  std::lock_guard lock(mutex_);
  if (!pump_.joinable()) return;
  command_ = kCmdPause;
  SetEvents(false, true);
}

void CPlayWnd::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!pump_.joinable()) return;
    command_ = kCmdStop;
    SetEvents(true, false);
  }
  Resume();  // a no-op unless the pump suspended itself
  if (sink_) {
    sink_->SetAccepting(false);
    sink_->Clear();
  }
}

void CPlayWnd::StepForward() {
  if (state() == kStateIdle) return;  // only this thread leaves or enters state 0
  if (sink_) sink_->SetAccepting(true);  // before the pump may run, as for PlayForward
  {
    std::lock_guard lock(mutex_);
    StartPumpIfReady();
    if (state_ == kStateReady) state_ = kStatePaused;  // a pump started for one step
    command_ = kCmdStepForward;
    SetEvents(false, true);
  }
  Resume();
}

void CPlayWnd::StepBackward() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == kStateIdle) return;
    StartPumpIfReady();
    if (state_ == kStateReady) state_ = kStatePaused;  // a pump started for one step
    command_ = kCmdStepBackward;
    SetEvents(false, true);
  }
  Resume();
  if (sink_) {
    sink_->SetAccepting(false);
    sink_->Clear();
  }
}

void CPlayWnd::JumpToFirst() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == kStateIdle) return;
    jumpToFirst_ = true;
  }
  PlayForward();
}

void CPlayWnd::Seek(int position) {
  {
    std::lock_guard lock(mutex_);
    if (state_ == kStateIdle) return;
    list_.SetPosition(std::clamp(position, 0, std::max(0, list_.Count() - 1)));
    StartPumpIfReady();
    if (state_ == kStateReady) state_ = kStatePaused;  // a pump started for one frame
    command_ = kCmdSeek;
    SetEvents(false, true);
  }
  Resume();
}

void CPlayWnd::SetSpeed(int index) {
  index = std::clamp(index, 0, kSpeedCount - 1);
  std::lock_guard lock(mutex_);
  speed_ = index;
  list_.SetSkip(kSpeedSkips[static_cast<std::size_t>(index)]);
}

void CPlayWnd::RunPaused(const std::function<void()>& action) {
  const int former = state();
  const bool playing = former == kStateForward || former == kStateBackward;
  if (playing) Pause();
  if (action) action();
  if (former == kStateForward) PlayForward();
  if (former == kStateBackward) PlayBackward();
}

void CPlayWnd::OnImgPlayingFinished() {
  std::lock_guard lock(mutex_);
  if (pump_.joinable()) state_ = kStatePaused;
}

void CPlayWnd::OnImgPumpAborted() {
  {
    // A note of a pump that was already collected (a stop followed by a new start) is stale.
    std::lock_guard lock(mutex_);
    if (!pumpEnded_) return;
  }
  if (pump_.joinable()) pump_.join();
  {
    std::lock_guard lock(mutex_);
    pumpEnded_ = false;
    if (command_ == kCmdNewList) {
      state_ = kStateIdle;
      list_.Reset();
    } else {
      state_ = kStateReady;
      list_.SetPosition(-1);
    }
    stopEvent_ = pauseEvent_ = jumpToFirst_ = false;
    clipBase_.clear();
  }
  image_.Reset();
}

int CPlayWnd::ToggleClip(const std::string& chosenPath) {
  std::lock_guard lock(mutex_);
  if (!clipBase_.empty()) {
    clipBase_.clear();
    return 1;
  }
  namespace fs = std::filesystem;
  const std::string chosen = fs::path(chosenPath).filename().string();
  if (source_.mode == kModeSingleRecording) {
    const std::string playing = fs::path(source_.path).replace_extension(".idx").filename().string();
    if (EqualsNoCase(chosen, playing)) {
      view_.ShowMessage(kMsgOverwriteIdx);
      return -1;
    }
  }
  clipBase_ = fs::path(chosenPath).replace_extension().string();
  return 0;
}

bool CPlayWnd::clipSaving() const {
  std::lock_guard lock(mutex_);
  return !clipBase_.empty();
}

bool CPlayWnd::CanPause() const { return state() == kStateForward || state() == kStateBackward; }
bool CPlayWnd::CanPlayForward() const {
  const int s = state();
  return s == kStateReady || ((s == kStateBackward || s == kStatePaused) && list_.CanStepForward());
}
bool CPlayWnd::CanStop() const { return state() >= kStateForward; }
bool CPlayWnd::CanPlayBackward() const {
  const int s = state();
  return (s == kStateForward || s == kStatePaused) && list_.CanStepBackward();
}
bool CPlayWnd::CanStepForward() const { return state() == kStatePaused && list_.CanStepForward(); }
bool CPlayWnd::CanStepBackward() const { return state() == kStatePaused && list_.CanStepBackward(); }

int CPlayWnd::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool CPlayWnd::PumpSuspended() const {
  std::lock_guard lock(mutex_);
  return suspended_ && pump_.joinable();
}

int CPlayWnd::command() const {
  std::lock_guard lock(mutex_);
  return command_;
}

int CPlayWnd::speedIndex() const {
  std::lock_guard lock(mutex_);
  return speed_;
}

std::string CPlayWnd::SpeedText() const {
  std::lock_guard lock(mutex_);
  if (state_ == kStateIdle) return {};
  const double f = kSpeedFactors[static_cast<std::size_t>(speed_)];
  char buf[32];
  std::snprintf(buf, sizeof buf, f >= 1.0 ? "x %2.0f" : "x %0.1f", f);
  return buf;
}

}  // namespace qv::player
