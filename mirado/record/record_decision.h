// The recording decision of one camera window: every displayed frame goes through Decide, which
// keeps the frames due for recording in the camera's pre-record queue, stores them through the
// recorder when manual recording is on, when a condition holds or while post-alarm frames remain,
// and returns the status text and state code to show.
//
// Buffers: every frame comes from the session's block pool and leaves Decide either queued (the
// queue holds at most pre-alarm + 1 frames) or back in the pool; the destructor and Flush return
// what is still queued. Nothing is allocated per frame.
//
// Threads: Decide and Flush run on the session's worker thread (the camera window's delivery);
// SetManual, ToggleManual, SetSettings and the getters may be called from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/frame_record.h"
#include "common/block_pool.h"
#include "common/blocking_queue.h"
#include "mirado/record/condition.h"

namespace qv::record {

// State codes posted to the main frame with the camera index at each status change.
enum RecordStateCode : int {
  kStateStatus = 0,       // "CAM%d STATUS"
  kStateMonitoring = 1,   // "<Monitoring CAM%d>"
  kStateSaving = 2,       // "<Saving Camera %d>"
  kStateNoDiskSpace = 4,  // "!No Disk Space!"
};

// The store seen from a camera window: implemented by the disk manager (CQViDB).
class FrameRecorder {
 public:
  virtual ~FrameRecorder() = default;
  // Stores one frame of camera index `cameraIndex` (0-5). `frame` holds `length` valid bytes, a
  // complete record whose total-length field gives its length; the recorder completes its header
  // in place (name block flags, lengths) but does not keep the pointer. True when the record and
  // its index entry were written. Thread-safe (serialised by the recorder's lock).
  virtual bool RecordFrame(uint8_t* frame, std::size_t length, int cameraIndex) = 0;
  // True while frames can be stored at all: the disk list is not empty and recording has not
  // stopped for lack of space. Thread-safe.
  virtual bool HasDiskSpace() const = 0;
};

// A camera's recording settings (the "Record Condition" page).
struct RecordSettings {
  int preAlarm = 0;   // P: frames kept before an event, 0 to 5
  int postAlarm = 0;  // Q: frames stored after an event, 0 to 5
  int speed = 0;      // entry n of the "Maximum Recording Speed" list: base rate / (n + 1), i.e. skip n
  std::vector<CQvCondition> conditions;
  bool operator==(const RecordSettings&) const = default;
};

// The pre-record queue of a camera, owned by the stream session: (buffer, length) pairs.
using PreRecordQueue = BlockingQueue<std::pair<uint8_t*, uint32_t>>;

struct RecordStatus {
  int state = kStateStatus;
  std::array<char, 32> text{};  // as shown in the camera's status line, NUL-terminated
  bool changed = false;         // differs from the status the previous frame gave
  std::string_view Text() const { return text.data(); }
};

// The skip count of the session's recording rate setting (0 to 5): 0, 1, 2, 5, 14, 29 for "NTSC",
// else 0, 1, 2, 4, 11, 24; values past the table use the last one. Pure function.
int SkipCount(int rate, bool ntsc);
// The skip count of a camera's speed list entry: the entry itself, at most 29 ("NTSC") or 24.
int SpeedSkip(int speed, bool ntsc);
// Minimum spacing in ms of recorded frames: (k + 1) x (30 / (F / (s + 1))) x 33, rounded down to
// a multiple of 10, integer divisions, F = 30 for "NTSC" else 25. Pure function.
int RecordIntervalMs(int skip, bool ntsc, int factor = 0);

class CRecordDecision {
 public:
  // `cameraIndex` 0-5. `pool`, `queue` and `recorder` outlive this object.
  CRecordDecision(int cameraIndex, BlockPool& pool, PreRecordQueue& queue, FrameRecorder& recorder);
  // Returns every queued buffer to the pool.
  ~CRecordDecision();
  CRecordDecision(const CRecordDecision&) = delete;
  CRecordDecision& operator=(const CRecordDecision&) = delete;

  // One displayed frame (after decoding and after the window wrote its motion byte): takes
  // ownership of `frame` holding `length` bytes, queues it when the recording interval allows
  // (else returns it to the pool), stores queued frames as the rules say, and returns the status.
  // `now` is the computer's local time for the schedules. Worker thread.
  RecordStatus Decide(PoolBlock frame, std::size_t length, const std::tm& now);

  // Returns every queued frame to the pool (the camera stopped). Worker thread.
  void Flush();

  // The camera window's record button. Any thread.
  void SetManual(bool on) { manual_ = on; }
  bool ToggleManual() { return !manual_.exchange(!manual_.load()); }
  bool manual() const { return manual_; }

  // Replaces the settings (the record page was confirmed). Any thread.
  void SetSettings(RecordSettings settings);
  RecordSettings settings() const;
  // The camera's video standard ("NTSC" or another) for the recording interval. Any thread.
  void SetNtsc(bool ntsc) { ntsc_ = ntsc; }
  // Whether the camera is being watched (shows "<Monitoring CAM%d>" between events). Any thread.
  void SetWatched(bool watched) { watched_ = watched; }
  // Post-alarm frames still to store.
  int remainingPostAlarm() const { return remaining_; }

 private:
  bool Due(const CaptureTime& t);
  void Enqueue(PoolBlock frame, std::size_t length, int pre);
  bool StoreQueued(bool countPostAlarm);
  RecordStatus MakeStatus(int state, bool lastOk);

  const int camera_;
  BlockPool& pool_;
  PreRecordQueue& queue_;
  FrameRecorder& recorder_;
  mutable std::mutex settingsMutex_;
  RecordSettings settings_;
  std::atomic<bool> manual_{false};
  std::atomic<bool> ntsc_{true};
  std::atomic<bool> watched_{false};
  std::atomic<int> remaining_{0};
  bool haveLast_ = false;
  int64_t lastMs_ = 0;
  int lastState_ = -1;
  bool lastWriteOk_ = true;
};

}  // namespace qv::record
