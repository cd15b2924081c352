// The stream thread of a session: one stream connection at a time, one picture per pass into a
// pool buffer, the camera set and pause told to the server, suspension while no camera needs
// pictures, and a reconnect (with a new AppKey) after every failure.
//
// Pictures go to the worker quietly: the thread wakes the worker only when it is about to wait
// itself (for a job block, a frame buffer, the socket, a control request, the retry delay or a
// resume) or after kWakeBatch pictures. Unpaced, the worker then sleeps and wakes once per burst
// instead of once per picture; paced, the thread waits on the socket after every picture, so
// each picture is handed over as soon as it is in.
#include <chrono>
#include <utility>

#include "common/byte_order.h"
#include "common/log.h"
#include "mirado/net/cgi_paths.h"
#include "mirado/net/host_spec.h"
#include "mirado/net/http.h"
#include "mirado/net/live_session.h"
#include "mirado/net/messages.h"
#include "mirado/net/stream_parser.h"
#include "mirado/net/stream_thread.h"

namespace qv::net {

void CLiveSession::Stream::Run() {
  s_.state_ = kStreamStarted;
  for (;;) {
    ++sequence_;
    const int end = connected_ ? PassConnected() : PassNotConnected();
    if (end != 0) {
      Flush();
      ReleaseAhead();
      if (socket_.valid()) CloseGracefully(socket_, 200);
      s_.state_ = end;
      return;
    }
  }
}

// Waits on the resume event; the stream state stays 5 meanwhile. 0 to go on, else the end state.
int CLiveSession::Stream::Suspend() {
  Flush();
  s_.state_ = kStreamSuspended;
  daemonKnown_ = false;
  std::unique_lock lock(s_.resumeMutex_);
  s_.resumeCv_.wait(lock, [&] { return s_.resume_ || !s_.running_ || s_.WantedCameraSet() != 0; });
  s_.resume_ = false;
  return s_.running_ ? 0 : kStreamEndStopped;
}

// After a failed connection or picture: wait the retry delay unless the session stops.
int CLiveSession::Stream::AfterFailure() {
  Flush();
  if (!s_.running_) return kStreamEndStopped;
  std::unique_lock lock(s_.resumeMutex_);
  s_.resumeCv_.wait_for(lock, std::chrono::milliseconds(s_.params_.retryDelayMs), [&] { return !s_.running_.load(); });
  return s_.running_ ? 0 : kStreamEndStopped;
}

int CLiveSession::Stream::PassNotConnected() {
  Flush();
  appKey_ = keys_.Next();
  uint8_t* probe = s_.pool_.TakeBlock(s_.framePartition_);
  if (!probe) return kStreamEndNoBuffer;
  current_ = s_.WantedCameraSet();
  s_.pool_.ReturnBlock(probe);
  if (current_ == 0) return Suspend();
  if (s_.params_.serverAddress.empty()) {
    s_.ui_.ShowMessage(msg::kNoIpAddress);
    return kStreamEndNoAddress;
  }
  auto host = ParseHostSpec(s_.params_.serverAddress);
  if (!host) {
    s_.ui_.ShowMessage(msg::kParsingUrl);
    return kStreamEndNoBuffer;
  }
  host_ = *host;
  const std::string path = StreamPath(s_.params_.serverIndex, appKey_, CameraList(current_), s_.wantedPause_);
  appliedPause_ = 0;
  auto socket = SendRequest(Target(path), {s_.params_.receiveTimeoutMs, s_.wakeFd_});
  if (!socket) {
    log_.Info("stream request failed: " + socket.error().message);
    s_.lastStreamError_ = kErrConnect;
    return AfterFailure();
  }
  socket_ = std::move(*socket);
  connected_ = true;
  firstDone_ = 0;
  return 0;
}

bool CLiveSession::Stream::Control(const std::string& path) {
  Flush();
  char reply[1024];
  return CgiQuery(Target(path), reply, {s_.params_.receiveTimeoutMs, s_.wakeFd_}) >= 1;
}

void CLiveSession::Stream::Flush() {
  if (pending_ == 0) return;
  pending_ = 0;
  s_.worker_->Wake();
}

void CLiveSession::Stream::ReleaseAhead() {
  if (ahead_) s_.pool_.ReturnBlock(std::exchange(ahead_, nullptr));
  aheadHave_ = 0;
}

// Bytes read ahead belong to this connection: they go with it.
void CLiveSession::Stream::Drop(Job* job, uint8_t* buffer) {
  Flush();
  ReleaseAhead();
  CloseGracefully(socket_);
  s_.worker_->ReturnJob(job);
  s_.pool_.ReturnBlock(buffer);
  connected_ = false;
}

int CLiveSession::Stream::PassConnected() {
  // States 2 and 3 are shown while the thread really waits: a free block is taken at once.
  Job* job = s_.worker_->TryTakeJob();
  if (!job) {
    s_.state_ = kStreamWaitJob;
    Flush();  // the worker holds the job blocks: it must run to give one back
    job = s_.worker_->TakeJob();
  }
  if (!job) return kStreamEndJobPool;
  const std::size_t have = std::exchange(aheadHave_, 0);
  uint8_t* buffer = std::exchange(ahead_, nullptr);
  if (!buffer) buffer = s_.pool_.TryTakeBlock(s_.framePartition_);
  if (!buffer) {
    s_.state_ = kStreamWaitBuffer;
    Flush();
    buffer = s_.pool_.TakeBlock(s_.framePartition_);
  }
  if (!buffer) {
    s_.worker_->ReturnJob(job);
    return kStreamEndNoBuffer;
  }
  const uint32_t wanted = s_.WantedCameraSet();
  const int serverId = s_.params_.serverIndex;
  const auto daemon = static_cast<int>(daemonId_);
  if (wanted != current_ && daemonKnown_) {
    const uint32_t add = wanted & ~current_, remove = current_ & ~wanted;
    if ((add && !Control(StreamCameraControlPath(serverId, appKey_, daemon, "Add", CameraList(add)))) ||
        (remove && !Control(StreamCameraControlPath(serverId, appKey_, daemon, "Remove", CameraList(remove))))) {
      Drop(job, buffer);
      return 0;
    }
    current_ = wanted;
  }
  const int pause = s_.wantedPause_;
  if (appliedPause_ != pause && daemonKnown_) {
    if (!Control(StreamPauseControlPath(serverId, appKey_, daemon, "Set", pause))) {
      Drop(job, buffer);
      return 0;
    }
    appliedPause_ = pause;
  }
  if (wanted == 0) {
    s_.state_ = kStreamSuspended;
    Drop(job, buffer);
    return Suspend();
  }
  s_.state_ = kStreamReading;
  SocketSource source(socket_.fd(), s_.wakeFd_, [this] { Flush(); });
  // The next picture's buffer when one is free at once (never waited for): see ReadFrame.
  uint8_t* next = s_.pool_.TryTakeBlock(s_.framePartition_);
  std::size_t nextHave = 0;
  const int r = ReadFrame(source, std::span(buffer, kFrameBufferSize), have,
                          next ? std::span(next, kFrameBufferSize) : std::span<uint8_t>(), nextHave, firstDone_,
                          daemonId_, s_.params_.receiveTimeoutMs);
  ahead_ = next;
  aheadHave_ = nextHave;
  if (r != 0) {
    if (s_.running_) {
      log_.Info("stream broke (" + std::to_string(r) + "), reconnecting");
      s_.lastStreamError_ = r;
    }
    Drop(job, buffer);
    return AfterFailure();
  }
  daemonKnown_ = true;
  s_.daemonId_ = daemonId_;
  const uint32_t total = LoadU32BE(buffer + 48);
  WriteFrameTrailer(buffer, total);
  if (!s_.running_) {
    Drop(job, buffer);
    return kStreamEndStopped;
  }
  *job = Job{static_cast<int>(LoadU16BE(buffer + 30)) - 1, sequence_, buffer, total, &s_};
  s_.worker_->SubmitQuietly(job);
  if (++pending_ >= kWakeBatch) Flush();
  return 0;
}

void CLiveSession::StartStreamThread() {
  stream_ = std::make_unique<Stream>(*this);
  streamThread_ = std::thread([this] { stream_->Run(); });
}

}  // namespace qv::net
