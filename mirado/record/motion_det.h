// The control's own motion detection for servers that do not report motion themselves: each
// check compares a reduced grey copy of the decoded picture with the previous one inside the
// first two configured areas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/frame_record.h"

namespace qv::record {

// An area in percent of the picture: left, top, right, bottom, each 0 to 100.
struct MotionArea {
  int left = 0, top = 0, right = 100, bottom = 100;
  bool operator==(const MotionArea&) const = default;
  bool IsValid() const;
};

struct MotionSettings {
  int sensitivity = 50;  // s, 0 to 100
  int interval = 0;      // t, seconds between checks, 0 to 15
  std::vector<MotionArea> areas;  // only the first two are evaluated
  bool operator==(const MotionSettings&) const = default;
};

enum class MotionResult { kNotChecked, kStill, kMotion };

// One camera's detector. Holds two reduced pictures of at most 704 / 4 x 576 / 4... up to
// 176 x 144 pixels each, allocated once. Not thread-safe: the camera window's worker thread.
class CMotionDet {
 public:
  CMotionDet();

  // Replaces the settings; an area with a value outside 0 to 100 is refused (false, nothing
  // changed). The previous picture is kept.
  bool SetSettings(const MotionSettings& settings);
  const MotionSettings& settings() const { return settings_; }

  // Checks one decoded picture: `pixels` holds `height` rows of `width` x 3 bytes (B, G, R)
  // spaced `stride` bytes apart, top row first unless `bottomUp`; `captured` is its capture time.
  // kNotChecked when less than the interval passed since the last check (by the frame clock) or
  // the size is not one of the supported ones; kStill or kMotion otherwise (the first checked
  // picture only becomes the reference and gives kStill).
  MotionResult Check(std::span<const uint8_t> pixels, int width, int height, std::size_t stride, bool bottomUp,
                     const CaptureTime& captured);

  // Forgets the reference picture and the last check time.
  void Reset();

 private:
  MotionSettings settings_;
  std::vector<uint8_t> previous_, current_;
  int w_ = 0, h_ = 0;
  bool havePrevious_ = false;
  bool haveChecked_ = false;
  int64_t lastCheck_ = 0;  // hundredths of a second
};

// Hundredths of a second since 1970 of a capture time (calendar arithmetic, no time zone).
int64_t CaptureHundredths(const CaptureTime& t);

}  // namespace qv::record
