/*
 * Builds the text form of condition records, tests them against live frames and applies the
 * Condition dialog's values. ConditionText writes five bracketed groups (weekdays, date span, time
 * span, motion areas, inputs). ConditionMatches runs the record's filters in turn, returns false
 * at the first that fails, and treats -1 as an unset field. Matches ORs the list. EditCondition
 * rebuilds the record from the form and regenerates its description from the new values.
 */
#include "mirado/record/condition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/byte_order.h"
#include "common/frame_record.h"

namespace qv::record {

namespace {

// Index d is weekday bit d and tm_wday d, with Sunday at 0.
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wen", "Thu", "Fri", "Sat"};

// Inclusive range check that wraps when start > end (a span over the new year or midnight).
bool InSpan(int value, int start, int end) {
  // When start > end, only values strictly between end and start are excluded. For InSpan(23, 22,
  // 2) the result is true; for InSpan(10, 22, 2) it is false.
  if (start <= end) return value >= start && value <= end;
  return !(value > end && value < start);
}

}  // namespace

std::optional<CQvCondition> DecodeCondition(std::span<const uint8_t> bytes) {
  // Shorter input gives nullopt. Bytes after the first kConditionSize are ignored.
  if (bytes.size() < kConditionSize) return std::nullopt;
  return qv::DecodeCondition(bytes.first<kConditionSize>());
}

std::string ConditionText(const CQvCondition& c) {
  if (c.IsAlways()) return "[Always]";
  std::string t = "[";
  for (int d = 0; d < 7; ++d)
    if (c.weekdays & (1u << d)) t += std::string(kDayNames[d]) + ",";
  // A comma is removed only when a day was added; otherwise the last character is "[".
  if (t.back() == ',') t.pop_back();
  t += "][";
  char buf[64];
  if (c.startDay != -1) {
    t += DateSpanText(c);
  }
  t += "][";
  if (c.startHour != -1) {
    std::snprintf(buf, sizeof buf, "%02d:%02d~%02d:%02d", c.startHour, c.startMinute, c.endHour, c.endMinute);
    t += buf;
  }
  t += "][";
  // Motion areas are bits 24-29, shown as M1-M6. This group keeps its trailing comma, so area 2
  // alone gives "[M2,]".
  for (int a = 0; a < 6; ++a)
    if (c.onMask & (1u << (24 + a))) t += "M" + std::to_string(a + 1) + ",";
  t += "][";
  bool any = false;
  for (int i = 0; i < 6; ++i) {
    // An input set in onMask shows as oD, and that wins over offMask for the same input.
    if (c.onMask & (1u << i))
      t += "oD" + std::to_string(i + 1) + ",", any = true;
    else if (c.offMask & (1u << i))
      t += "cD" + std::to_string(i + 1) + ",", any = true;
  }
  if (any) t.pop_back();
  return t + "]";
}

std::size_t ConditionText(const CQvCondition& c, std::span<char> buffer) {
  const std::string t = ConditionText(c);
  if (!buffer.empty()) {
    // At most size - 1 characters are copied, followed by a NUL. The full length is returned so
    // callers can detect a cut: a 10-character text into a 4-byte buffer copies 3 characters and
    // returns 10. An empty buffer is left untouched.
    const std::size_t n = std::min(t.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), t.data(), n);
    buffer[n] = '\0';
  }
  return t.size();
}

bool ConditionMatches(const CQvCondition& c, const uint8_t* h, const std::tm& now) {
  // The filters compare the stored bytes with the header's bytes as they lie (a quirk kept for
  // files written by other installations; the dialog never sets them).
  if (c.server != -1 && (static_cast<uint8_t>(c.server) != h[28] || static_cast<uint8_t>(c.server >> 8) != h[29]))
    return false;
  if (c.camera != -1 && static_cast<uint8_t>(c.camera) != h[30]) return false;
  // A media value other than -1 or 0 never matches.
  if (c.media != -1 && c.media != 0) return false;
  // Zero weekdays means any day.
  if (c.weekdays != 0 && !(c.weekdays & (1u << now.tm_wday))) return false;
  if (c.startMonth != -1 && !InSpan(now.tm_mon, c.startMonth, c.endMonth)) return false;
  if (c.startDay != -1) {
    // With dayLink 1, days are checked only in the boundary months. Example: 15 March (startMonth
    // 2) to 10 May. On 10 March the month equals startMonth and 10 < 15, so it fails. 1 April
    // passes.
    if (c.dayLink != 1) {
      if (!InSpan(now.tm_mday, c.startDay, c.endDay)) return false;
    } else if ((now.tm_mon == c.startMonth && now.tm_mday < c.startDay) ||
               (now.tm_mon == c.endMonth && now.tm_mday > c.endDay)) {
      return false;
    }
  }
  if (c.startHour != -1 && !InSpan(now.tm_hour, c.startHour, c.endHour)) return false;
  if (c.startMinute != -1) {
    // With hourLink 1, minutes bind to the boundary hours. For 08:30~18:00, 08:15 fails (8 ==
    // startHour, 15 < 30), 12:05 passes and 18:20 fails (20 > 0).
    if (c.hourLink != 1) {
      if (!InSpan(now.tm_min, c.startMinute, c.endMinute)) return false;
    } else if ((now.tm_hour == c.startHour && now.tm_min < c.startMinute) ||
               (now.tm_hour == c.endHour && now.tm_min > c.endMinute)) {
      return false;
    }
  }
  const uint32_t s = LoadU32LE(h + frame_offset::kInputs);
  // The inputs word is little-endian. With anyOf 0, every on bit must be set and no off bit.
  // Otherwise at least one on bit must be set, and the off bits must not all be set.
  if (c.anyOf == 0) {
    if ((s & c.onMask) != c.onMask || (s & c.offMask) != 0) return false;
  } else {
    if (c.onMask != 0 && (s & c.onMask) == 0) return false;
    if (c.offMask != 0 && (s & c.offMask) == c.offMask) return false;
  }
  return true;
}

bool Matches(std::span<const CQvCondition> conditions, const uint8_t* frameHeader, const std::tm& now) {
  // any_of over an empty list gives false.
  return std::any_of(conditions.begin(), conditions.end(),
                     [&](const CQvCondition& c) { return ConditionMatches(c, frameHeader, now); });
}

void EditCondition(CQvCondition& r, const ConditionForm& f) {
  // Weekdays are cleared first, so an unchecked weekday part leaves 0 (any day).
  r.weekdays = 0;
  if (f.useWeekdays)
    for (int d = 0; d < 7; ++d)
      if (f.weekdays[static_cast<std::size_t>(d)]) r.weekdays |= 1u << d;
  if (f.useTime) {
    // Setting both links to 1 makes the minutes apply only at the start and end hours.
    r.hourLink = r.minuteLink = 1;
    r.startHour = f.startHour, r.startMinute = f.startMinute, r.endHour = f.endHour, r.endMinute = f.endMinute;
  } else {
    r.hourLink = r.minuteLink = 0;
    r.startHour = r.endHour = r.startMinute = r.endMinute = -1;
  }
  if (f.useDate) {
    r.dayLink = 1;
    // The form's months 1-12 are stored as 0-11 to match tm_mon.
    r.startMonth = f.startMonth - 1, r.startDay = f.startDay, r.endMonth = f.endMonth - 1, r.endDay = f.endDay;
  } else {
    r.dayLink = 0;
    r.startMonth = r.endMonth = r.startDay = r.endDay = -1;
  }
  // Both masks are rebuilt from the form. An input checked both open and closed lands in both
  // masks. The server, camera and media fields keep their previous values.
  r.onMask = r.offMask = 0;
  for (int i = 0; i < 6; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (f.motionOn[k]) r.onMask |= 1u << (24 + i);
    if (f.inputOpen[k]) r.onMask |= 1u << i;
    if (f.inputClosed[k]) r.offMask |= 1u << i;
  }
  r.anyOf = 0;
  // An empty or generated ("[") description is regenerated, after all fields are set, so it shows
  // the new values. Any other text is kept.
  if (f.description.empty() || f.description[0] == '[')
    r.SetDescription(ConditionText(r));
  else
    r.SetDescription(f.description);
}

}  // namespace qv::record
