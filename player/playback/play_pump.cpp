// The image pump of a play window: per cycle it shows the frame read in the cycle before,
// publishes status, saves the clip, obeys pause and stop, moves the position, reads the next
// record and waits so that the recorded spacing is kept at the chosen speed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "common/byte_order.h"
#include "common/log.h"
#include "common/platform/unique_fd.h"
#include "player/playback/dir_file.h"
#include "player/playback/image_provider.h"
#include "player/playback/mng_file.h"
#include "player/playback/play_wnd.h"
#include "player/remote/rvs_conf.h"
#include "player/search/result_rows.h"

namespace qv::player {
namespace {

using Clock = std::chrono::steady_clock;

Logger& Trace() {
  static Logger log("pump");
  return log;
}

int64_t MillisSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  const int p = std::atoi(text.c_str() + colon + 1);
  if (p < 1 || p > 65535) return false;
  port = static_cast<uint16_t>(p);
  return true;
}

// Writes all of `bytes` at the end of `fd`; the number of bytes written.
std::size_t WriteAll(int fd, const uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Appends `record` to the clip's data file `base`.fjp and its index entry to `base`.idx. The
// pair stays consistent: when either write fails, a cut record or a cut entry is taken back and
// the data file returns to its former length, so no entry points past the data and no record
// lacks its entry. Empty on success, else what went wrong.
std::string AppendToClip(const std::string& base, std::span<const uint8_t> record, const PlayItem& item) {
  const std::string dataPath = base + ".fjp", indexPath = base + ".idx";
  platform::UniqueFd data(::open(dataPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!data.valid()) return "cannot open " + dataPath + ": " + std::strerror(errno);
  platform::UniqueFd index(::open(indexPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!index.valid()) return "cannot open " + indexPath + ": " + std::strerror(errno);
  const off_t at = ::lseek(data.get(), 0, SEEK_END);
  const off_t entries = ::lseek(index.get(), 0, SEEK_END);
  if (at < 0 || entries < 0) return std::string("cannot seek in the clip: ") + std::strerror(errno);
  const PlayItemBytes bytes = EncodePlayItem(item);
  uint8_t entry[kIndexEntrySize];
  std::copy(bytes.begin(), bytes.begin() + 16, entry);
  StoreU32LE(entry + 16, static_cast<uint32_t>(at));
  std::string error;
  if (WriteAll(data.get(), record.data(), record.size()) != record.size())
    error = "cannot write " + dataPath + ": " + std::strerror(errno);
  else if (WriteAll(index.get(), entry, sizeof entry) != sizeof entry)
    error = "cannot write " + indexPath + ": " + std::strerror(errno);
  if (error.empty()) return error;
  // Whole entries only, and the data back to where this record began (a device such as a
  // pipe or /dev/full takes no cut: EINVAL).
  const off_t whole = entries - entries % static_cast<off_t>(kIndexEntrySize);
  if (::ftruncate(index.get(), whole) != 0 && errno != EINVAL)
    error += "; the index could not be cut back: " + std::string(std::strerror(errno));
  if (::ftruncate(data.get(), at) != 0 && errno != EINVAL)
    error += "; the data file could not be cut back: " + std::string(std::strerror(errno));
  return error;
}

}  // namespace

struct CPlayWnd::PumpState {
  std::unique_ptr<RecordFile> file;           // modes 2 and 3
  std::unique_ptr<ImageProviderConnection> remote;  // mode 1
  int shownPosition = -1;   // position of the current frame
  int readPosition = -1;    // position of the frame in the read buffer
  int lastShownWidth = 0, lastShownHeight = 0;
  Clock::time_point cycleStart;
};

bool CPlayWnd::WaitOrStop(int64_t ms) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopEvent_; });
}

void CPlayWnd::ImgPumpThread() {
  PumpState p;
  const auto ended = [this] {
    std::lock_guard lock(mutex_);
    pumpEnded_ = true;
  };
  const MessageFn show = [this](std::string_view text) { view_.ShowMessage(text); };
  switch (source_.mode) {
    case kModeImageProvider: {
      p.remote = std::make_unique<ImageProviderConnection>();
      std::string host;
      uint16_t port = 0;
      const int r = SplitHostPort(source_.path, host, port) ? p.remote->Connect(host, port) : -1;
      if (r < 0) {
        view_.ShowMessage(r == -1 ? kMsgCannotConnect : kMsgCannotRead);
        Trace().Trace("--->SendMessage WM_USER_IMGPUMPTHD_ABORTED #1");
        ended();
        view_.PostPumpAborted();
        return;
      }
      break;
    }
    case kModeManagedStore: {
      auto mng = std::make_unique<CMngFile>(source_.native, show);
      mng->Open(source_.path);
      p.file = std::move(mng);
      break;
    }
    case kModeSingleRecording: {
      auto dir = std::make_unique<CDirFile>(show);
      const auto native = source_.native(source_.path);
      if (!native) {
        view_.ShowMessage(kMsgUnableToOpenFjp);
        Trace().Trace("--->SendMessage WM_USER_IMGPUMPTHD_ABORTED #3");
        ended();
        view_.PostPumpAborted();
        return;
      }
      dir->Open(*native);
      p.file = std::move(dir);
      break;
    }
    default: break;
  }
  while (PumpCycle(p)) {
  }
  if (p.file) p.file->Close();
  if (p.remote) p.remote->Close();
  Trace().Trace("--->PostMessage WM_USER_IMGPUMPTHD_ABORTED #4");
  ended();
  view_.PostPumpAborted();
}

bool CPlayWnd::PumpCycle(PumpState& p) {
  Trace().Trace("ImgPumpThread #1");
  p.cycleStart = Clock::now();
  // 2-3: decode and show the current frame, then the slider and the status pane.
  image_.Decode();
  const auto shown = image_.Snapshot(false);
  const bool erase = shown.shownWidth < p.lastShownWidth || shown.shownHeight < p.lastShownHeight;
  p.lastShownWidth = shown.shownWidth;
  p.lastShownHeight = shown.shownHeight;
  view_.ShowFrame(image_, p.shownPosition, erase);
  view_.UpdateImageStatus(std::max(0, p.shownPosition), image_.GetImageInfo());
  // 5: the clip takes every shown frame.
  if (clipSaving()) AppendClip(p.shownPosition);
  // 6-7: pause (the pump suspends itself, the user interface resumes it) and stop.
  int command;
  {
    std::unique_lock lock(mutex_);
    if (pauseEvent_) {
      state_ = kStatePaused;
      if (command_ != kCmdSeek && !resumeRequested_) {
        suspended_ = true;
        wake_.wait(lock, [&] { return !suspended_; });
      }
      if (command_ == kCmdSeek) command_ = kCmdPause;  // a seek shows one frame, then pauses
    }
    resumeRequested_ = false;
    if (stopEvent_) return false;
    command = command_;
  }
  // 8: move.
  bool jump;
  {
    std::lock_guard lock(mutex_);
    jump = jumpToFirst_;
  }
  if (jump) {
    list_.SetPosition(0);
  } else if (command == kCmdPlayForward || command == kCmdStepForward || command == kCmdPlayBackward ||
             command == kCmdStepBackward) {
    const bool forward = command == kCmdPlayForward || command == kCmdStepForward;
    const bool play = command == kCmdPlayForward || command == kCmdPlayBackward;
    const int moved = forward ? list_.StepForward(play) : list_.StepBackward(play);
    if (moved < 0) {
      {
        std::lock_guard lock(mutex_);
        command_ = kCmdEndOfList;
        pauseEvent_ = true;
      }
      view_.PostPlayingFinished();
      // The frame on screen is already the last one: reading it again would only hand its
      // event records to the log a second time.
      return true;
    }
  }
  // 9-12: fetch, hand to the image object, pace, swap.
  const int position = list_.Position();
  if (position >= 0 && list_.Count() > 0) {
    const auto item = list_.Item(position);
    if (item) {
      p.readPosition = position;
      if (!Fetch(p, *item)) return false;
    }
  }
  {
    std::lock_guard lock(mutex_);
    // 13: jump to first shows item 0 and pauses.
    if (jumpToFirst_) {
      command_ = kCmdPause;
      pauseEvent_ = true;
      jumpToFirst_ = false;
    }
  }
  return true;
}

bool CPlayWnd::Fetch(PumpState& p, const PlayItem& item) {
  if (item.mediaType == kMediaEvent) {
    if (!pool_ || !sink_) return true;
    uint8_t* block = pool_->Take([this] {
      std::lock_guard lock(mutex_);
      return stopEvent_;
    });
    if (!block) return true;
    const std::span<uint8_t> span(block, pool_->blockSize());
    int n = -1;
    if (p.remote) {
      p.remote->SetRequest(item);
      p.remote->SetPosition(item.fileId, kMediaEvent, item.offset, 0);
      n = p.remote->ReadRecord(span.first(kEventBlockSize));
    } else if (p.file) {
      n = FetchEventRecord(*p.file, item, span.first(kEventBlockSize));
    }
    if (n >= static_cast<int>(kEventRecordSize) && n == static_cast<int>(kEventRecordSize) + static_cast<int32_t>(LoadU32LE(block + 16)))
      sink_->Hand(block, n);
    else
      pool_->GiveBack(block);
    return true;  // events are neither paced nor shown
  }
  if (item.mediaType != kMediaJpeg) {
    view_.ShowMessage(source_.mode == kModeManagedStore ? kMsgUndefinedMediaMng : kMsgUndefinedMediaDir);
    return true;  // skipped
  }
  int length = -1;
  int64_t frameTime = item.time;
  if (p.remote) {
    p.remote->SetRequest(item);
    p.remote->SetPosition(item.fileId, kMediaJpeg, item.offset, 0);
    length = p.remote->ReadRecord(image_.ReadBuffer());
    if (length < 0) {
      view_.ShowMessage(length == -1 ? kMsgCannotConnect : kMsgCannotRead);
      std::lock_guard lock(mutex_);
      command_ = kCmdReadError;
      return false;
    }
    frameTime = RemoteFrameTime(item.time, source_.serverTimeOffset);
  } else if (p.file) {
    length = FetchJpegRecord(*p.file, item, image_.ReadBuffer());
  }
  image_.SetNext(length > 0, length, frameTime);
  int state, speed;
  bool jump;
  {
    std::lock_guard lock(mutex_);
    state = state_;
    speed = speed_;
    jump = jumpToFirst_;
  }
  if ((state == kStateForward || state == kStateBackward) && speed < kPacedSpeeds && !jump) {
    const int64_t wait = PacingWait(image_.Spacing(), kSpeedFactors[static_cast<std::size_t>(speed)],
                                    MillisSince(p.cycleStart));
    if (wait > 0) WaitOrStop(wait);
  }
  image_.Swap();
  p.shownPosition = p.readPosition;
  return true;
}

void CPlayWnd::AppendClip(int position) {
  std::string base;
  {
    std::lock_guard lock(mutex_);
    base = clipBase_;
  }
  const std::span<const uint8_t> record = image_.CurrentRecord();
  if (base.empty() || position < 0 || record.empty()) return;  // a missing frame adds nothing
  const auto item = list_.Item(position);
  if (!item) return;
  const std::string error = AppendToClip(base, record, *item);
  if (error.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (clipBase_ == base) clipBase_.clear();
  }
  Trace().Error("clip " + base + ": " + error);
  view_.ShowMessage("The clip " + base + ".fjp could not be written (" + error + "). Saving the clip stopped.");
}

}  // namespace qv::player
