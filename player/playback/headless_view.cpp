/*
 * Records what the play engine shows. ShowFrame builds a ShownFrame from the image, passes it to
 * the callback and may keep it. The pump queues finish and abort notes, which RunNotes replays on
 * the owner's thread. The event log holds pool blocks and gives them back when it evicts, clears
 * or refuses them.
 */
#include "player/playback/headless_view.h"

#include "common/frame_record.h"

namespace qv::player {

void HeadlessPlayView::ShowFrame(const CQuvaImage& image, int position, bool) {
  // Frames at negative positions are neither recorded nor passed to the callback.
  if (position < 0) return;
  ShownFrame f;
  f.shownAt = std::chrono::steady_clock::now();
  f.position = position;
  const auto shown = image.Snapshot(false);
  f.present = shown.framePresent;
  f.hasImage = shown.hasImage;
  f.width = shown.shownWidth;
  f.height = shown.shownHeight;
  f.listTime = image.CurrentPlayListTime();
  const auto record = image.CurrentRecord();
  if (record.size() >= kFrameHeaderSize) {
    const CaptureTime t = FrameHeaderView(record.data()).Capture();
    // Seconds from HeaderSeconds become milliseconds, plus hundredths times 10: S seconds and 37
    // hundredths give S x 1000 + 370.
    f.headerMs = HeaderSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second) * 1000 + t.hundredths * 10;
  }
  f.info = image.GetImageInfo();
  // The callback runs before the lock is taken and sees f before it is moved into the list.
  if (onFrame_) onFrame_(f, image);
  if (!keepFrames_) return;
  std::lock_guard lock(mutex_);
  frames_.push_back(std::move(f));
}

void HeadlessPlayView::UpdateImageStatus(int, const std::string& info) {
  std::lock_guard lock(mutex_);
  status_ = info;
}

void HeadlessPlayView::ShowMessage(std::string_view text) {
  std::lock_guard lock(mutex_);
  messages_.emplace_back(text);
}

bool HeadlessPlayView::RunNotes(CPlayWnd& wnd, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // done() is checked before the deadline, so if it already holds the call succeeds even with a
    // zero timeout.
    if (done && done()) return true;
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    // Waiting at most 20 ms at a time lets done() be rechecked while no note arrives.
    const auto note = notes_.Pop(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
    if (!note) continue;
    if (*note == Note::Finished)
      wnd.OnImgPlayingFinished();
    else
      wnd.OnImgPumpAborted();
  }
}

std::vector<ShownFrame> HeadlessPlayView::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<std::string> HeadlessPlayView::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::string HeadlessPlayView::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void HeadlessPlayView::ClearFrames() {
  std::lock_guard lock(mutex_);
  frames_.clear();
}

void HeadlessEventLog::SetAccepting(bool accepting) {
  std::lock_guard lock(mutex_);
  accepting_ = accepting;
}

void HeadlessEventLog::Clear() {
  std::lock_guard lock(mutex_);
  for (auto& [block, length] : held_) pool_.GiveBack(block);
  held_.clear();
}

void HeadlessEventLog::Hand(uint8_t* block, int length) {
  std::lock_guard lock(mutex_);
  // Every block handed is counted, including those refused while not accepting.
  ++handed_;
  if (!accepting_) {
    pool_.GiveBack(block);
    return;
  }
  held_.emplace_back(block, length);
  // Beyond `lines` records the oldest block goes back to the pool, so at most `lines` are held.
  if (held_.size() > lines_) {
    pool_.GiveBack(held_.front().first);
    held_.erase(held_.begin());
  }
}

std::vector<std::vector<uint8_t>> HeadlessEventLog::records() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<uint8_t>> out;
  for (const auto& [block, length] : held_) out.emplace_back(block, block + length);
  return out;
}

int HeadlessEventLog::handed() const {
  std::lock_guard lock(mutex_);
  return handed_;
}

}  // namespace qv::player
