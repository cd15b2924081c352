/*
 * Implements the stream session's life cycle. Start queries the server, creates the frame
 * partition and the wake eventfd, one window and one pre-record queue per camera, then the key
 * guard, the worker (whose handler is DeliverFrame) and the stream thread. Stop undoes this in
 * reverse and waits for each thread. DeliverFrame runs on the worker thread and uses KeyGuard,
 * whose refusal switches cameras off and sets keyMark_. SetCameraOn clears those marks so the key
 * is asked for again.
 */
#include "mirado/net/live_session.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

#include "common/log.h"
#include "mirado/net/jpeg_restore.h"
#include "mirado/net/messages.h"
#include "mirado/net/stream_parser.h"
#include "mirado/net/stream_thread.h"

namespace qv::net {

// The stream key check of the frame handler: asks the user once for a key that matches, and on
// refusal switches the cameras off and marks them so that nobody is asked again until a camera
// is switched.
class CLiveSession::KeyGuard final : public StreamKeyCheck {
 public:
  explicit KeyGuard(CLiveSession& s) : s_(s) {}
  bool Accept(const StreamKey& carried) override;

 private:
  CLiveSession& s_;
};

// The marks are read without the lock; the key comparison and the update take keyMutex_, and
// saveLogin gets a copy made under it so the callback runs unlocked.
bool CLiveSession::KeyGuard::Accept(const StreamKey& carried) {
  for (const auto& mark : s_.keyMark_)
    if (mark) return false;  // refused before: dropped without asking again
  {
    std::lock_guard lock(s_.keyMutex_);
    if (carried == s_.login_.streamKey) return true;
  }
  if (auto answer = s_.ui_.AskStreamKey(s_.info_.serverName)) {
    StreamKey key{};
    for (std::size_t i = 0; i < key.size() && i < answer->key.size(); ++i) key[i] = static_cast<uint8_t>(answer->key[i]);
    Login changed;
    {
      std::lock_guard lock(s_.keyMutex_);
      s_.login_.streamKey = key;
      changed = s_.login_;
    }
    if (answer->save && s_.params_.saveLogin) s_.params_.saveLogin(changed);
    if (carried == key) return true;
  }
  s_.ui_.ShowMessage(msg::kKeyNotCorrect);
  for (int i = 0; i < s_.info_.cameraCount; ++i) {
    // Bit i of rights.view allows camera i, so camera 2 is bit 4; exchange(false) lowers
    // camerasOn_ only for cameras that were actually on.
    if (!(s_.info_.rights.view & (1u << i)) || !s_.on_[i].exchange(false)) continue;
    --s_.camerasOn_;
    s_.events_.PostCameraState(i, 0);
  }
  s_.events_.PostScheduleCheck();
  s_.MarkAllForKey();
  return false;
}

CLiveSession::CLiveSession(BlockPool& pool, NetUi& ui, SessionEvents& events)
    : pool_(pool), ui_(ui), events_(events) {}

CLiveSession::~CLiveSession() { Stop(); }

Result<void> CLiveSession::Start(const SessionParams& params, const CameraWindowFactory& makeWindow) {
  if (started_) return MakeError(-1, "the session has already started");
  params_ = params;
  if (params_.serverIndex < 0 || params_.serverIndex > 15) params_.serverIndex = 0;
  wantedPause_ = params_.wantedPause;
  running_ = true;
  Login stored = params_.storedLogin;
  // "_no_parm_" is the SessionParams default; any other value replaces the stored user and
  // password for this login.
  if (params_.userIdProperty != "_no_parm_") stored.user = params_.userIdProperty, stored.password = params_.userPwdProperty;
  auto server = QueryServerInfo({params_.serverAddress, params_.serverIndex, params_.connectTestMs}, stored, ui_);
  if (!server) {
    running_ = false;
    info_.cameraCount = 0;
    return server.error();
  }
  info_ = server->info;
  login_ = server->login;
  if (server->toRemember && params_.saveLogin) params_.saveLogin(login_);
  framePartition_ = pool_.CreatePartition(kFrameBufferSize, kFrameBuffers);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (framePartition_ < 0 || wakeFd_ < 0) {
    running_ = false;
    info_.cameraCount = 0;
    if (framePartition_ >= 0) pool_.DestroyPartition(framePartition_);
    if (wakeFd_ >= 0) close(wakeFd_);
    return MakeError(-1, "no room for the frame buffers of the session");
  }
  for (int i = 0; i < info_.cameraCount; ++i) {
    if (makeWindow) windows_[i] = makeWindow(i);
    preRecord_[i] = std::make_unique<BlockingQueue<std::pair<uint8_t*, uint32_t>>>();
  }
  keyGuard_ = std::make_unique<KeyGuard>(*this);
  // The key guard is created before the worker, because DeliverFrame uses it; the worker is
  // created before the stream thread, which hands it pictures.
  worker_ = std::make_unique<JobWorker>(pool_, kJobBlocks, [this](const Job& job) { DeliverFrame(job); });
  StartStreamThread();
  started_ = true;
  return {};
}

void CLiveSession::Stop() {
  if (!started_) return;
  started_ = false;
  running_ = false;
  // Producers blocked on a job block or a frame buffer get null, the eventfd write ends a blocked
  // receive or connect, and ResumeStream wakes a suspended thread; only then can the stream thread
  // reach an end state.
  worker_->CancelWaiters();
  pool_.CancelWaiters(framePartition_);  // a stream thread waiting for a buffer ends as well
  const uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);  // ends a receive or connect in progress
  ResumeStream();
  // Waits up to 1000 × 10 ms = 10 s while the state is at most 6, that is, before any of the end
  // states 7 to 10.
  for (int i = 0; i < 1000 && state_.load() <= 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (streamThread_.joinable()) streamThread_.join();
  // The worker stops only after the stream thread has joined, so no job is submitted afterwards.
  worker_->Stop();
  for (int i = 0; i < kCameraSlots; ++i) {
    windows_[i].reset();
    if (!preRecord_[i]) continue;
    while (auto item = preRecord_[i]->TryTake()) pool_.ReturnBlock(item->first);
    preRecord_[i].reset();
  }
  // The partition is destroyed only after the windows and pre-record queues have given their
  // buffers back.
  pool_.DestroyPartition(framePartition_);
  close(wakeFd_);
  wakeFd_ = -1;
}

uint32_t CLiveSession::WantedCameraSet() const {
  uint32_t set = 0;
  for (int i = 0; i < info_.cameraCount && i < kCameraSlots; ++i) {
    const bool needed = on_[i] || (windows_[i] && windows_[i]->NeedsPicturesWhileOff());
    // Example: cameras 0 and 2 on and unmarked give 0b101 = 5.
    if (needed && !keyMark_[i]) set |= 1u << i;
  }
  return set;
}

void CLiveSession::ResumeStream() {
  std::lock_guard lock(resumeMutex_);
  if (state_ == kStreamSuspended) resume_ = true;
  resumeCv_.notify_all();
}

void CLiveSession::MarkAllForKey() {
  for (auto& mark : keyMark_) mark = true;
}

void CLiveSession::SetCameraOn(int index, bool on) {
  if (index < 0 || index >= info_.cameraCount) return;
  for (auto& mark : keyMark_) mark = false;
  if (on_[index] == on) {
    ResumeStream();  // cleared marks may have changed the camera set
    return;
  }
  on_[index] = on;
  if (on) {
    ++camerasOn_;
    ResumeStream();
  } else {
    --camerasOn_;
    events_.PostCameraState(index, 0);
    events_.PostScheduleCheck();
  }
}

void CLiveSession::OnScheduleCheck() {
  if (state_ == kStreamSuspended) ResumeStream();
}

BlockingQueue<std::pair<uint8_t*, uint32_t>>* CLiveSession::PreRecordQueue(int index) {
  return index >= 0 && index < kCameraSlots ? preRecord_[index].get() : nullptr;
}

// The PoolBlock returns the buffer on every early return; only the move into DeliverPicture hands
// it on.
void CLiveSession::DeliverFrame(const Job& job) {
  PoolBlock frame(&pool_, job.buffer, kFrameBufferSize);  // back to the pool unless handed on
  if (!running_) return;
  if (job.length == 0 || job.cameraIndex < 0 || job.cameraIndex >= kCameraSlots || !windows_[job.cameraIndex]) return;
  const std::span<uint8_t> record(job.buffer, job.length);
  if (!RestoreJpegTables(record, RuleForOs(info_.osType), keyGuard_.get())) return;
  previousInputs_ = latestInputs_.load();
  // Byte 40 of the record's header holds the inputs; the old latest value is shifted into
  // previousInputs_ first.
  latestInputs_ = record[40];
  windows_[job.cameraIndex]->DeliverPicture(std::move(frame), job.length);
}

}  // namespace qv::net
