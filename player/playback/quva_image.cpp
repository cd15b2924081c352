/*
 * Decodes and shapes the frames of one play window. Records alternate between two buffers: Swap
 * makes the freshly read record current, and Decode turns the current record into a BGR bitmap,
 * applying flip, mirror and per-format size corrections before the zoom sets the shown size. Each
 * read into ReadBuffer must be followed by SetNext before Swap, so that the next frame's header
 * time is known when Spacing paces playback. Every method that touches the shown image takes
 * lock_, so the painter's Snapshot sees sizes and pixels from one decode.
 */
#include "player/playback/quva_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/frame_record.h"
#include "player/playback/frame_text.h"

namespace qv::player {

bool ZoomFits(int width, int height, double factor) {
  constexpr double kLimit = 2147483647.0;
  return static_cast<double>(width) * factor < kLimit && static_cast<double>(height) * factor < kLimit;
}

PaintRect PlacePicture(int shownWidth, int shownHeight, int targetWidth, int targetHeight, bool fit) {
  PaintRect r{0, 0, shownWidth, shownHeight};
  // Fitting scales both sides by one factor. For example, 800 x 600 into 400 x 300 gives scale 300
  // / 800 = 0.375, so the picture becomes 300 x 225 placed at (50, 37). Without fit, or with an
  // empty picture, the shown size is kept and centred, and the offsets go negative when the
  // picture is larger than the target.
  if (fit && shownWidth > 0 && shownHeight > 0) {
    const double scale = static_cast<double>(std::min(targetWidth, targetHeight)) / std::max(shownWidth, shownHeight);
    r.width = static_cast<int>(shownWidth * scale);
    r.height = static_cast<int>(shownHeight * scale);
  }
  r.x = (targetWidth - r.width) / 2;
  r.y = (targetHeight - r.height) / 2;
  return r;
}

int64_t HeaderSeconds(int year, int month, int day, int hour, int minute, int second) {
  // Days from the civil date (proleptic Gregorian), so no time-zone lookup per frame.
  const int y = year - (month <= 2 ? 1 : 0);
  // Trace for 1970-01-01: January counts as month 10 of the year that starts in March 1969, giving
  // era 4, yoe 369, doy 306 and doe 135080. Then 4 x 146097 + 135080 - 719468 = 0 days. The y -
  // 399 term makes the division round down for negative years.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = int64_t{era} * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

CQuvaImage::CQuvaImage(const ModelTable* models)
    : models_(models), buffers_(2 * kRecordBufferSize), decoded_(kImageBufferSize), corrected_(kImageBufferSize) {
  // read_ takes the first half of buffers_ and current_ the second; Swap only exchanges these two
  // pointers.
  read_ = buffers_.data();
  current_ = buffers_.data() + kRecordBufferSize;
  Reset();
}

void CQuvaImage::Reset() {
  std::lock_guard lock(lock_);
  curLength_ = nextLength_ = 0;
  curPresent_ = nextPresent_ = false;
  curTime_ = nextTime_ = -1;
  curHund_ = nextHund_ = 255;
  curListTime_ = nextListTime_ = -1;
  width_ = height_ = shownW_ = shownH_ = prevShownW_ = prevShownH_ = 0;
  hasImage_ = false;
  shownBits_ = nullptr;
  zoom_ = kZoomDefault;
}

void CQuvaImage::SetNext(bool present, int length, int64_t playListTime) {
  // A length shorter than the header counts as absent, so the header is never parsed from a
  // partial record; an absent frame leaves nextTime_ and nextHund_ unchanged.
  nextPresent_ = present && length >= static_cast<int>(kFrameHeaderSize);
  nextLength_ = nextPresent_ ? length : 0;
  if (nextPresent_) {
    const CaptureTime t = FrameHeaderView(read_).Capture();
    nextTime_ = HeaderSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
    nextHund_ = t.hundredths;
  }
  nextListTime_ = playListTime;
}

void CQuvaImage::Swap() {
  std::lock_guard lock(lock_);  // the user interface reads the current frame's texts
  // The buffer just filled becomes current, and the old current buffer receives the next read.
  std::swap(read_, current_);
  curLength_ = nextLength_;
  curPresent_ = nextPresent_;
  curTime_ = nextTime_;
  curHund_ = nextHund_;
  curListTime_ = nextListTime_;
}

int64_t CQuvaImage::Spacing() const {
  // Only the untouched state from Reset (time -1, hundredths 255) gives 0. Otherwise, a current
  // frame at 12:00:00.90 and a next one at 12:00:01.10 give (1 x 100 + 10 - 90) x 10 = 200 ms.
  // Playing backward makes the difference negative, hence the absolute value.
  if (curTime_ < 0 && curHund_ == 255) return 0;
  const int64_t ms = ((nextTime_ - curTime_) * 100 + nextHund_ - curHund_) * 10;
  return ms < 0 ? -ms : ms;
}

bool CQuvaImage::Decode() {
  std::lock_guard lock(lock_);
  // The previous shown size is saved before clearing, so the view can erase the old area even when
  // this decode fails. A failed decode leaves hasImage_ false and shownBits_ null.
  prevShownW_ = shownW_;
  prevShownH_ = shownH_;
  hasImage_ = false;
  width_ = height_ = shownW_ = shownH_ = 0;
  shownBits_ = nullptr;
  if (!curPresent_ || curLength_ <= 0) return false;
  const std::span<const uint8_t> record(current_, static_cast<std::size_t>(curLength_));
  const auto info = decoder_.ReadInfo(record);
  if (!info || info->width <= 0 || info->height <= 0) return false;
  const std::size_t stride = static_cast<std::size_t>(info->width) * 3;
  // The vertical flip is handed to the decoder; the horizontal mirror is done here by swapping
  // 3-byte pixels from both ends of each row inward.
  if (!decoder_.DecodeBgr(record, decoded_, stride, (orientation_ & kFlipVertical) != 0)) return false;
  const int w = info->width, h = info->height;
  if (orientation_ & kMirrorHorizontal) {
    for (int y = 0; y < h; ++y) {
      uint8_t* row = decoded_.data() + static_cast<std::size_t>(y) * stride;
      for (int l = 0, r = w - 1; l < r; ++l, --r)
        std::swap_ranges(row + l * 3, row + l * 3 + 3, row + r * 3);
    }
  }
  ApplyCorrections(w, h);
  hasImage_ = true;
  RecomputeShown();
  return true;
}

// Chooses where the shown pixels come from: decoded_ by default, corrected_ for the two resized
// formats. For full D1, the in-place doubling of even rows only happens when the previous shown
// size was smaller than the picture in either dimension; that size is the one saved by Decode,
// before RecomputeShown updates it.
void CQuvaImage::ApplyCorrections(int w, int h) {
  const std::size_t stride = static_cast<std::size_t>(w) * 3;
  shownBits_ = decoded_.data();
  width_ = w;
  height_ = h;
  if (w == 352 && (h == 112 || h == 144)) {
    // CIF-wide quarter frames: every second pixel, half the width.
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = decoded_.data() + static_cast<std::size_t>(y) * stride;
      uint8_t* dst = corrected_.data() + static_cast<std::size_t>(y) * (stride / 2);
      // For example, 352 x 144 becomes 176 x 144 by taking every other pixel (source offset x
      // times 6).
      for (int x = 0; x < w / 2; ++x) std::memcpy(dst + x * 3, src + x * 6, 3);
    }
    width_ = w / 2;
    shownBits_ = corrected_.data();
  } else if (w == 704 && (h == 240 || h == 288)) {
    // One field of a D1 frame: every row twice.
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = decoded_.data() + static_cast<std::size_t>(y) * stride;
      std::memcpy(corrected_.data() + static_cast<std::size_t>(2 * y) * stride, src, stride);
      std::memcpy(corrected_.data() + static_cast<std::size_t>(2 * y + 1) * stride, src, stride);
    }
    height_ = h * 2;
    shownBits_ = corrected_.data();
  } else if (w == 704 && (h == 480 || h == 576) && (prevShownW_ < w || prevShownH_ < h)) {
    // Interlaced D1 shown smaller: double the even field to hide the comb.
    for (int y = 0; y + 1 < h; y += 2)
      std::memcpy(decoded_.data() + static_cast<std::size_t>(y + 1) * stride,
                  decoded_.data() + static_cast<std::size_t>(y) * stride, stride);
  }
}

void CQuvaImage::RecomputeShown() {
  const double f = kZoomTable[static_cast<std::size_t>(zoom_)];
  // Truncates toward zero: 176 x 0.75 gives 132.
  shownW_ = static_cast<int>(width_ * f);
  shownH_ = static_cast<int>(height_ * f);
}

bool CQuvaImage::ZoomIn() {
  std::lock_guard lock(lock_);
  // Refuses at the last table entry, or when the next factor would push either side past the
  // signed 32-bit range. The old shown size is kept so the view can erase it.
  if (zoom_ + 1 >= kZoomCount || !ZoomFits(width_, height_, kZoomTable[static_cast<std::size_t>(zoom_ + 1)]))
    return false;
  prevShownW_ = shownW_;
  prevShownH_ = shownH_;
  ++zoom_;
  RecomputeShown();
  return true;
}

bool CQuvaImage::ZoomOut() {
  std::lock_guard lock(lock_);
  if (zoom_ <= 0) return false;
  prevShownW_ = shownW_;
  prevShownH_ = shownH_;
  --zoom_;
  RecomputeShown();
  return true;
}

bool CQuvaImage::ZoomReset() {
  std::lock_guard lock(lock_);
  if (zoom_ == kZoomDefault) return false;
  prevShownW_ = shownW_;
  prevShownH_ = shownH_;
  zoom_ = kZoomDefault;
  RecomputeShown();
  return true;
}

int CQuvaImage::ZoomIndex() const {
  std::lock_guard lock(lock_);
  return zoom_;
}

std::string CQuvaImage::ZoomText() const {
  std::lock_guard lock(lock_);
  if (!hasImage_) return {};
  char buf[32];
  // A factor of 1.2 prints as "120%".
  std::snprintf(buf, sizeof buf, "%0.0f%%", kZoomTable[static_cast<std::size_t>(zoom_)] * 100);
  return buf;
}

void CQuvaImage::ToggleFlip() {
  std::lock_guard lock(lock_);
  orientation_ ^= kFlipVertical;
}

void CQuvaImage::ToggleMirror() {
  std::lock_guard lock(lock_);
  orientation_ ^= kMirrorHorizontal;
}

unsigned CQuvaImage::orientation() const {
  std::lock_guard lock(lock_);
  return orientation_;
}

std::string CQuvaImage::GetImageInfo() const {
  std::lock_guard lock(lock_);
  if (!hasImage_ || !curPresent_) return {};
  return ImageInfoText(CurrentRecord(), curListTime_, models_);
}

std::string CQuvaImage::TimeOverlay() const {
  std::lock_guard lock(lock_);
  return TimeOverlayText(CurrentRecord());
}

std::vector<uint8_t> CQuvaImage::CopyCurrentRecord() const {
  std::lock_guard lock(lock_);
  const auto r = CurrentRecord();
  return {r.begin(), r.end()};
}

// Takes no lock itself; the callers in this file hold lock_. The span points into a buffer that
// the next Swap hands back to the reader.
std::span<const uint8_t> CQuvaImage::CurrentRecord() const {
  if (!curPresent_ || curLength_ <= 0) return {};
  return {current_, static_cast<std::size_t>(curLength_)};
}

CQuvaImage::Shown CQuvaImage::Snapshot(bool withPixels) const {
  Shown s;
  Snapshot(s, withPixels);
  return s;
}

void CQuvaImage::Snapshot(Shown& s, bool withPixels) const {
  std::lock_guard lock(lock_);
  s.width = width_;
  s.height = height_;
  s.shownWidth = shownW_;
  s.shownHeight = shownH_;
  s.previousShownWidth = prevShownW_;
  s.previousShownHeight = prevShownH_;
  s.hasImage = hasImage_;
  s.framePresent = curPresent_;
  // Copies width_ x height_ x 3 bytes from whichever buffer Decode chose; assign reuses the
  // vector's capacity when it is large enough.
  if (withPixels && hasImage_ && shownBits_)
    s.pixels.assign(shownBits_, shownBits_ + static_cast<std::size_t>(width_) * height_ * 3);
  else
    s.pixels.clear();
}

}  // namespace qv::player
