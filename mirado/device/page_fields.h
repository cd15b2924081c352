// The numeric fields of the settings pages: digits only, within their range; a refused value is
// shown with the caption "Warn" and the field goes back to its lower bound. The ranges of the
// pages' fields are here too.
#pragma once

#include <string_view>

#include "common/platform/ui_sink.h"

namespace qv::device {

struct FieldRange {
  int lo;
  int hi;
};

inline constexpr FieldRange kAlarmFramesRange{0, 5};     // "Pre-Alarm:", "Post-Alarm:" (frames)
inline constexpr FieldRange kHoldSecondsRange{0, 3600};  // relay and beep "Post-Alarm:" (sec)
inline constexpr FieldRange kIntervalRange{0, 15};       // "Detection Interval(0~15):" (sec)
inline constexpr FieldRange kSensitivityRange{0, 100};   // "Detection Sensitivity:" slider
inline constexpr FieldRange kPictureRange{0, 255};       // hue, contrast, saturation, brightness

struct FieldValue {
  int value = 0;    // the value taken, or the lower bound after a refusal
  bool ok = false;  // false: the message was shown
};

// Checks the text of a numeric field ("You must use integer.", "This value range is from %d to
// %d", caption "Warn"). UI thread (the message blocks until answered).
FieldValue CheckField(std::string_view text, FieldRange range, platform::UiSink& ui);

}  // namespace qv::device
