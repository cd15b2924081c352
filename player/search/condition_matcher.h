// Matching index entries against a condition list: an entry matches when any condition
// accepts its server, camera, media type, local calendar time and event bits. The time tests
// only depend on the local minute of an entry, so their result is kept per minute and the
// calendar is converted once per span (see LocalCalendar).
//
// One object per scanning thread; not thread-safe.
#pragma once

#include <climits>
#include <cstdint>
#include <span>
#include <vector>

#include "player/search/local_calendar.h"
#include "player/search/search_condition.h"

namespace qv::player {

class ConditionMatcher {
 public:
  // At most 32 conditions are used (requests carry at most 16).
  explicit ConditionMatcher(std::vector<SearchCondition> conditions);

  // `entry` points to a 20-byte index entry.
  bool Matches(const uint8_t* entry) {
    const int64_t time = static_cast<int32_t>(LoadLE32(entry + 4));
    const uint32_t timeOk = static_cast<uint64_t>(time - minuteStart_) < 60 ? minuteMask_ : TimeMask(time);
    if (timeOk == 0) return false;
    const auto server = static_cast<int16_t>(entry[0] | (entry[1] << 8));
    const uint32_t events = LoadLE32(entry + 8);
    for (uint32_t bits = timeOk; bits != 0; bits &= bits - 1) {
      const SearchCondition& c = conditions_[static_cast<std::size_t>(__builtin_ctz(bits))];
      if (FiltersPass(c, server, entry[2], entry[3]) && EventsPass(c, events)) return true;
    }
    return false;
  }

  // True when some condition's time tests accept `time` (the file-skipping rule).
  bool TimePasses(int64_t time) { return TimeMask(time) != 0; }
  const std::vector<SearchCondition>& conditions() const { return conditions_; }

 private:
  static uint32_t LoadLE32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  }
  // The conditions whose time tests pass at `time`; refreshes the per-minute cache.
  uint32_t TimeMask(int64_t time);

  std::vector<SearchCondition> conditions_;
  uint32_t untimed_ = 0;  // conditions without time tests
  uint32_t timed_ = 0;
  LocalCalendar calendar_;
  int64_t minuteStart_ = 0;  // the cached minute [start, start + 60) and its mask
  uint32_t minuteMask_ = 0;
};

}  // namespace qv::player
