// The search condition: the shared 232-byte condition record (common/condition_record.h) as
// the player reads it: the cleared values of a new condition, its text in the player's form,
// and the matching rule against index entries. The player fills the years at offsets 12 and
// 16 from a time range (kept, not tested) and reads the three links as one chain: days tied
// to months, hours to days, minutes to hours.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/condition_record.h"
#include "common/result.h"

namespace qv::player {

inline constexpr std::size_t kConditionRecordSize = kConditionSize;
using qv::ConditionBytes;
using qv::CQvCondition;
using qv::EncodeCondition;
using qv::kConditionSize;
using qv::kConditionTextSize;

// The record with the player's cleared values: every key -1 (years too), links 1, masks 0,
// any-of 1 (one bit suffices), no text.
struct SearchCondition : CQvCondition {
  SearchCondition() {
    startYear = endYear = -1;
    dayLink = hourLink = minuteLink = 1;
    anyOf = 1;
  }
  explicit SearchCondition(const CQvCondition& record) : CQvCondition(record) {}
};

// A cleared condition: every key -1, link flags 1, masks 0, combination 1, no text.
inline SearchCondition ClearedCondition() { return {}; }

// Any 232 bytes decode (see qv::DecodeCondition).
inline SearchCondition DecodeCondition(std::span<const uint8_t, kConditionSize> bytes) {
  return SearchCondition(qv::DecodeCondition(bytes));
}

// The condition of a time range from `start` to `end` (local calendar, minutes): years,
// months, days, hours and minutes set, all three links 1.
SearchCondition RangeCondition(std::time_t start, std::time_t end);

// The player's text: "[Always]", or "[s:c][MM/DD~MM/DD][HH:MM~HH:MM][M1,M2][oD1,cD2]".
std::string ConditionText(const CQvCondition& c);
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
inline bool FiltersPass(const CQvCondition& c, int16_t server, uint8_t camera, uint8_t media) {
  return (c.server == -1 || c.server == server) && (c.camera == -1 || static_cast<uint8_t>(c.camera) == camera) &&
         (c.media == -1 || static_cast<uint8_t>(c.media) == media);
}
// The weekday, month, day, hour and minute tests.
bool TimeTestsPass(const CQvCondition& c, const CalendarFields& t);
// The event test against the entry's event bits (entry offset 8): with any-of set one "on"
// bit present and one "off" bit absent suffice, with 0 all must hold.
inline bool EventsPass(const CQvCondition& c, uint32_t events) {
  if (c.anyOf != 0)
    return (c.onMask == 0 || (c.onMask & events) != 0) && (c.offMask == 0 || (c.offMask & ~events) != 0);
  return (events & c.onMask) == c.onMask && (events & c.offMask) == 0;
}
// True when the condition has any time test.
bool HasTimeTests(const CQvCondition& c);
// The start and end points (seconds since 1970, local calendar; the end minute counts whole)
// of a condition whose years, months, days, hours and minutes are all set with all links 1;
// nullopt for any other condition (a daily window, a recurring date span).
std::optional<std::pair<int64_t, int64_t>> AbsoluteSpan(const CQvCondition& c);

}  // namespace qv::player
