// The stream session of one live-view control: one server, its camera windows, the stream
// thread that keeps one stream connection open and reads pictures into a pool of 40 frame
// buffers, and the worker thread whose frame handler restores each picture's JPEG tables and
// hands it to the camera window of its camera. No picture is copied on the way.
//
// Threads: Start, Stop, SetCameraOn, SetWantedPause and OnScheduleCheck are called from the
// owner's (user-interface) thread; CameraWindow::DeliverPicture runs on the worker thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/result.h"
#include "mirado/net/block_pool.h"
#include "mirado/net/blocking_queue.h"
#include "mirado/net/job_worker.h"
#include "mirado/net/net_ui.h"
#include "mirado/net/server_info.h"
#include "mirado/net/socket.h"

namespace qv::net {

// Values of the stream thread's state word.
enum StreamState : int {
  kStreamNone = 0,
  kStreamStarted = 1,
  kStreamWaitJob = 2,
  kStreamWaitBuffer = 3,
  kStreamReading = 4,
  kStreamSuspended = 5,   // no camera needs pictures
  kStreamEndJobPool = 7,  // ended: the job pool was cancelled
  kStreamEndNoBuffer = 8, // ended: no frame buffer, or the address does not parse
  kStreamEndStopped = 9,  // ended: the session stopped
  kStreamEndNoAddress = 10,
};

inline constexpr int kFrameBuffers = 40;
// Job blocks of the session's worker: at most this many pictures wait between the stream thread
// and the worker. More than two lets the stream thread hand a burst of back-to-back pictures to
// the worker with one wake-up (see stream_thread.cpp); a slow worker still stops the stream
// thread (state 2) long before the frame buffers run out.
inline constexpr int kJobBlocks = 8;
inline constexpr int kCameraSlots = 6;

// The consumer of one camera's pictures: the camera window.
class CameraWindow {
 public:
  virtual ~CameraWindow() = default;
  // Worker thread. `frame` holds a complete JPEG record of `length` bytes (its 60-byte header
  // first); the window owns the buffer from now on and lets it go (returning it to the pool)
  // or passes it on to the recorder.
  virtual void DeliverPicture(PoolBlock frame, std::size_t length) = 0;
  // Any thread: the window needs pictures while switched off (local motion detection or
  // recording). Must be cheap.
  virtual bool NeedsPicturesWhileOff() const { return false; }
};

// Creates the camera window of camera index 0 to 5 at the session's start.
using CameraWindowFactory = std::function<std::unique_ptr<CameraWindow>(int cameraIndex)>;

// Where the session posts its window messages: the owner forwards them to its event queue.
class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  // The camera state message to the main frame: index and state (0 idle, 1 receiving ...).
  virtual void PostCameraState(int cameraIndex, int state) = 0;
  // The schedule-check message to the session window; the owner then calls OnScheduleCheck.
  virtual void PostScheduleCheck() = 0;
};

// What the session is started with.
struct SessionParams {
  int serverIndex = 0;               // `ServerID` property; 0 to 15, anything else becomes 0
  std::string serverAddress;         // FindServerAddress result
  std::string userIdProperty = "_no_parm_";
  std::string userPwdProperty;
  Login storedLogin;                 // stored login settings (user, password, stream key)
  int connectTestMs = 0;             // `TimeOut` property
  int wantedPause = 0;               // tens of ms
  int receiveTimeoutMs = kNetTimeoutMs;  // every wait inside a record
  int retryDelayMs = 10000;          // before reconnecting after a failure
  // Stores the login settings when the user asked to keep a login or a stream key (any thread).
  std::function<void(const Login&)> saveLogin;
};

// The pseudo-random generator of the stream thread, never seeded: 41, 18467, 6334 ...
class AppKeyGenerator {
 public:
  uint32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFF;
  }

 private:
  uint32_t state_ = 1;
};

class CLiveSession {
 public:
  CLiveSession(BlockPool& pool, NetUi& ui, SessionEvents& events);
  ~CLiveSession();  // Stop()
  CLiveSession(const CLiveSession&) = delete;
  CLiveSession& operator=(const CLiveSession&) = delete;

  // Runs the start sequence: login, server information (messages through the NetUi), the frame
  // partition, one window per camera, the worker and the stream thread. On failure nothing runs
  // and the camera count is 0.
  Result<void> Start(const SessionParams& params, const CameraWindowFactory& makeWindow);
  // The stop sequence; returns once every thread has ended and every buffer is back. Idempotent.
  void Stop();

  // Switches camera window `index` on or off (clears the stream-key marks first).
  void SetCameraOn(int index, bool on);
  // The pause between pictures, tens of ms; the stream thread tells the server at its next pass.
  void SetWantedPause(int tensOfMs) { wantedPause_ = tensOfMs; }
  // The schedule-check message: resumes a suspended stream thread when a camera needs pictures.
  void OnScheduleCheck();

  int streamState() const { return state_.load(); }
  int cameraCount() const { return info_.cameraCount; }
  int camerasOn() const { return camerasOn_.load(); }
  const ServerInfo& info() const { return info_; }
  const Login& login() const { return login_; }
  bool IsCameraOn(int index) const { return index >= 0 && index < kCameraSlots && on_[index].load(); }
  // The digital input bytes of the previous and the latest picture.
  std::pair<uint8_t, uint8_t> inputBytes() const { return {previousInputs_.load(), latestInputs_.load()}; }
  // The camera set the stream thread would ask for now (bit i = camera i + 1).
  uint32_t WantedCameraSet() const;
  // The DaemonId of the latest picture's part header (0 before the first).
  uint32_t daemonId() const { return daemonId_.load(); }
  // The last failure of the stream connection: a code of ReadFrame or -1 (could not connect);
  // 0 when there was none.
  int lastStreamError() const { return lastStreamError_.load(); }
  // Free frame buffers of the pool (40 when none is out).
  int FreeFrameBuffers() const { return pool_.FreeCount(framePartition_); }
  // The pre-record queue of a camera: (buffer, length) pairs for the recorder.
  BlockingQueue<std::pair<uint8_t*, uint32_t>>* PreRecordQueue(int index);
  BlockPool& pool() { return pool_; }

 private:
  class Stream;
  class KeyGuard;
  void DeliverFrame(const Job& job);
  void MarkAllForKey();
  void ResumeStream();
  void StartStreamThread();

  BlockPool& pool_;
  NetUi& ui_;
  SessionEvents& events_;
  SessionParams params_;
  ServerInfo info_;
  Login login_;
  std::mutex keyMutex_;
  std::atomic<bool> running_{false};
  std::atomic<int> state_{kStreamNone};
  std::atomic<int> wantedPause_{0};
  std::atomic<int> camerasOn_{0};
  std::atomic<uint32_t> daemonId_{0};
  std::atomic<int> lastStreamError_{0};
  std::array<std::atomic<bool>, kCameraSlots> on_{};
  std::array<std::atomic<bool>, kCameraSlots> keyMark_{};
  std::atomic<uint8_t> previousInputs_{0}, latestInputs_{0};
  std::array<std::unique_ptr<CameraWindow>, kCameraSlots> windows_;
  std::array<std::unique_ptr<BlockingQueue<std::pair<uint8_t*, uint32_t>>>, kCameraSlots> preRecord_;
  int framePartition_ = -1;
  std::unique_ptr<JobWorker> worker_;
  std::unique_ptr<KeyGuard> keyGuard_;
  std::unique_ptr<Stream> stream_;
  // Suspension of the stream thread: a wait on this event.
  std::mutex resumeMutex_;
  std::condition_variable resumeCv_;
  bool resume_ = false;
  int wakeFd_ = -1;  // cuts the stream thread's waits short when the session stops
  std::thread streamThread_;
  bool started_ = false;
};

}  // namespace qv::net
