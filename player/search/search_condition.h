// The search condition: the 232-byte condition record (little-endian) that the search matches
// index entries against and that travels in the recording server's search requests, its
// text in the player's form, and the matching rule.
//
//   0 link   4 reserved   8 i16 server   10 i8 camera   11 i8 media type
//   12 i32 start year   16 i32 end year (kept, not tested)
//   20/24 start/end month 0-11   28 month-day link   32/36 start/end day 1-31
//   40 day-hour link   44/48 start/end hour   52 hour-minute link   56/60 start/end minute
//   64 weekday mask (bit 0 Sunday)   68 16 reserved   84 "set" mask   88 reserved
//   92 "clear" mask   96 reserved   100 combination (1 any bit, 0 all bits)   104 128 text
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qv::player {

inline constexpr std::size_t kConditionRecordSize = 232;
inline constexpr std::size_t kConditionTextSize = 128;
using ConditionBytes = std::array<uint8_t, kConditionRecordSize>;

struct SearchCondition {
  int32_t link = 0;
  int32_t reserved4 = 0;
  int16_t server = -1;
  int8_t camera = -1;
  int8_t media = -1;
  int32_t startYear = -1, endYear = -1;
  int32_t startMonth = -1, endMonth = -1;
  int32_t monthDayLink = 1;
  int32_t startDay = -1, endDay = -1;
  int32_t dayHourLink = 1;
  int32_t startHour = -1, endHour = -1;
  int32_t hourMinuteLink = 1;
  int32_t startMinute = -1, endMinute = -1;
  uint32_t weekdays = 0;
  std::array<uint8_t, 16> reserved68{};
  uint32_t setMask = 0;
  uint32_t reserved88 = 0;
  uint32_t clearMask = 0;
  uint32_t reserved96 = 0;
  int32_t combination = 1;
  std::string text;  // at most 127 characters are stored

  bool operator==(const SearchCondition&) const = default;
};

// A cleared condition: every key -1, link flags 1, masks 0, combination 1, no text.
inline SearchCondition ClearedCondition() { return {}; }

ConditionBytes EncodeCondition(const SearchCondition& c);
// Any 232 bytes decode (the text up to its NUL, at most 127 characters).
SearchCondition DecodeCondition(std::span<const uint8_t, kConditionRecordSize> bytes);

// The condition of a time range from `start` to `end` (local calendar, minutes): years,
// months, days, hours and minutes set, all three links 1.
SearchCondition RangeCondition(std::time_t start, std::time_t end);

// The player's text: "[Always]", or "[s:c][MM/DD~MM/DD][HH:MM~HH:MM][M1,M2][oD1,cD2]".
std::string ConditionText(const SearchCondition& c);
// Reads the player's text back (the text is also stored as the condition's text). Error 2
// with what is wrong when it has another form or a value out of range.
Result<SearchCondition> ParseConditionText(std::string_view text);

// The local calendar fields that the time tests read.
struct CalendarFields {
  int month = 0;    // 0-11
  int day = 1;      // 1-31
  int hour = 0;
  int minute = 0;
  int weekday = 0;  // 0 Sunday
};

// The server, camera and media type filters against an index entry's first 4 bytes.
// (Inline: the index scan calls it for millions of entries.)
inline bool FiltersPass(const SearchCondition& c, int16_t server, uint8_t camera, uint8_t media) {
  return (c.server == -1 || c.server == server) && (c.camera == -1 || static_cast<uint8_t>(c.camera) == camera) &&
         (c.media == -1 || static_cast<uint8_t>(c.media) == media);
}
// The weekday, month, day, hour and minute tests.
bool TimeTestsPass(const SearchCondition& c, const CalendarFields& t);
// The event test against the entry's event bits (entry offset 8): with combination 1 one set
// bit present and one clear bit absent suffice, with 0 all must hold.
inline bool EventsPass(const SearchCondition& c, uint32_t events) {
  if (c.combination != 0)
    return (c.setMask == 0 || (c.setMask & events) != 0) && (c.clearMask == 0 || (c.clearMask & ~events) != 0);
  return (events & c.setMask) == c.setMask && (events & c.clearMask) == 0;
}
// True when the condition has any time test.
bool HasTimeTests(const SearchCondition& c);
// The start and end points (seconds since 1970, local calendar; the end minute counts whole)
// of a condition whose years, months, days, hours and minutes are all set with all links 1;
// nullopt for any other condition (a daily window, a recurring date span).
std::optional<std::pair<int64_t, int64_t>> AbsoluteSpan(const SearchCondition& c);

}  // namespace qv::player
