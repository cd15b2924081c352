/*
 * Turns each displayed frame into a recording step. Decide copies the header and lets Due
 * rate-limit by capture time. Due frames go to the pre-record queue, trimmed to pre-alarm + 1
 * entries. The queue drains into the recorder when manual recording is on, a condition matches, or
 * post-alarm frames remain. MakeStatus then builds the status text. Settings are read under
 * settingsMutex_, and every buffer goes back to the pool once stored or dropped.
 */
#include "mirado/record/record_decision.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "mirado/record/motion_det.h"

namespace qv::record {

namespace {
constexpr int kSkipNtsc[] = {0, 1, 2, 5, 14, 29};
constexpr int kSkipOther[] = {0, 1, 2, 4, 11, 24};
}  // namespace

// Out-of-range settings are clamped to 0 or 5 before the lookup; e.g. 7 with NTSC gives 29.
int SkipCount(int speed, bool ntsc) {
  const int* table = ntsc ? kSkipNtsc : kSkipOther;
  if (speed < 0) speed = 0;
  if (speed > 5) speed = 5;
  return table[speed];
}

int SpeedSkip(int speed, bool ntsc) { return std::clamp(speed, 0, ntsc ? 29 : 24); }

int RecordIntervalMs(int skip, bool ntsc, int factor) {
  const int f = ntsc ? 30 : 25;
  const int perSecond = f / (skip + 1);
  // Reached only when skip + 1 exceeds F, which SpeedSkip prevents.
  if (perSecond == 0) return (factor + 1) * 30 * 33 / 10 * 10;  // slower than one a second
  // Example: skip 2, not NTSC: 25 / 3 = 8 per second, 30 / 8 = 3, 3 x 33 = 99, rounded down to 90
  // ms.
  return (factor + 1) * (30 / perSecond) * 33 / 10 * 10;
}

CRecordDecision::CRecordDecision(int cameraIndex, BlockPool& pool, PreRecordQueue& queue, FrameRecorder& recorder)
    : camera_(cameraIndex), pool_(pool), queue_(queue), recorder_(recorder) {}

CRecordDecision::~CRecordDecision() { Flush(); }

void CRecordDecision::Flush() {
  while (auto item = queue_.TryTake()) pool_.ReturnBlock(item->first);
}

void CRecordDecision::SetSettings(RecordSettings settings) {
  std::lock_guard lock(settingsMutex_);
  settings_ = std::move(settings);
}

RecordSettings CRecordDecision::settings() const {
  std::lock_guard lock(settingsMutex_);
  return settings_;
}

bool CRecordDecision::Due(const CaptureTime& t) {
  const int64_t ms = CaptureHundredths(t) * 10;
  int speed = 0;
  {
    std::lock_guard lock(settingsMutex_);
    speed = settings_.speed;
  }
  const int interval = RecordIntervalMs(SpeedSkip(speed, ntsc_), ntsc_);
  // A capture time earlier than the last one counts as due, so a clock going back does not stall
  // recording.
  const bool due = !haveLast_ || ms < lastMs_ || ms - lastMs_ >= interval;
  if (due) {
    haveLast_ = true;
    lastMs_ = ms;
  }
  return due;
}

void CRecordDecision::Enqueue(PoolBlock frame, std::size_t length, int pre) {
  // Trimmed to pre entries before adding, so the queue holds at most pre + 1. If Put fails, the
  // block goes back to the pool.
  while (queue_.Count() > static_cast<std::size_t>(pre))
    if (auto old = queue_.TryTake()) pool_.ReturnBlock(old->first);
  uint8_t* block = frame.release();
  if (!queue_.Put({block, static_cast<uint32_t>(length)})) pool_.ReturnBlock(block);
}

// Stores queued frames, oldest first: all of them, or one per remaining post-alarm frame.
bool CRecordDecision::StoreQueued(bool countPostAlarm) {
  // Starts from the last result, so an empty queue repeats it.
  bool ok = lastWriteOk_;
  // With countPostAlarm, each stored frame uses up one post-alarm frame, stopping at 0 even if
  // frames remain queued.
  while (!countPostAlarm || remaining_ > 0) {
    auto item = queue_.TryTake();
    if (!item) break;
    ok = recorder_.RecordFrame(item->first, item->second, camera_);
    pool_.ReturnBlock(item->first);
    if (countPostAlarm) --remaining_;
  }
  lastWriteOk_ = ok;
  return ok;
}

RecordStatus CRecordDecision::MakeStatus(int state, bool lastOk) {
  RecordStatus s;
  // Saving is shown as no disk space when the last write failed or the recorder reports no space.
  if (state == kStateSaving && !(lastOk && recorder_.HasDiskSpace())) state = kStateNoDiskSpace;
  char* text = s.text.data();
  const std::size_t size = s.text.size();
  switch (state) {
    case kStateSaving: std::snprintf(text, size, "<Saving Camera %d>", camera_ + 1); break;
    case kStateNoDiskSpace: std::snprintf(text, size, "!No Disk Space!"); break;
    case kStateMonitoring: std::snprintf(text, size, "<Monitoring CAM%d>", camera_ + 1); break;
    default: std::snprintf(text, size, "CAM%d STATUS", camera_ + 1); break;
  }
  s.state = state;
  // lastState_ starts at -1, so the first status always reports a change.
  s.changed = state != lastState_;
  lastState_ = state;
  return s;
}

RecordStatus CRecordDecision::Decide(PoolBlock frame, std::size_t length, const std::tm& now) {
  // The header is kept apart: a frame the interval skips goes back to the pool at once.
  std::array<uint8_t, kFrameHeaderSize> header{};
  // A missing or too-short frame stores nothing and repeats the last state, or the plain status if
  // there is none yet.
  if (!frame || length < kFrameHeaderSize) return MakeStatus(lastState_ < 0 ? kStateStatus : lastState_, lastWriteOk_);
  std::memcpy(header.data(), frame.data(), header.size());
  const FrameHeaderView h(header.data());
  bool matched = false;
  bool watched = watched_;
  int pre = 0, post = 0;
  {
    std::lock_guard lock(settingsMutex_);
    pre = std::clamp(settings_.preAlarm, 0, 5);
    post = std::clamp(settings_.postAlarm, 0, 100);
    matched = Matches(settings_.conditions, header.data(), now);
    watched = watched || !settings_.conditions.empty();
  }
  if (Due(h.Capture()))
    Enqueue(std::move(frame), length, pre);
  else
    frame.reset();
  if (manual_) return MakeStatus(kStateSaving, StoreQueued(false));
  // A match stores everything queued and restarts the post-alarm count, so each matching frame
  // extends the alarm.
  if (matched) {
    const bool ok = StoreQueued(false);
    remaining_ = post;
    return MakeStatus(kStateSaving, ok);
  }
  // Between events, stored frames use up the remaining post-alarm count.
  if (remaining_ > 0) return MakeStatus(kStateSaving, StoreQueued(true));
  return MakeStatus(watched ? kStateMonitoring : kStateStatus, lastWriteOk_);
}

}  // namespace qv::record
