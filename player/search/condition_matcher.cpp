/*
 * Sorts the conditions once into timed and untimed bit masks; TimeMask then rebuilds the
 * per-minute cache that Matches reads between misses.
 */
#include "player/search/condition_matcher.h"

namespace qv::player {

ConditionMatcher::ConditionMatcher(std::vector<SearchCondition> conditions) : conditions_(std::move(conditions)) {
  // Bit i of each uint32_t mask stands for condition i, so at most 32 can take part.
  if (conditions_.size() > 32) conditions_.resize(32);
  for (std::size_t i = 0; i < conditions_.size(); ++i)
    (HasTimeTests(conditions_[i]) ? timed_ : untimed_) |= 1u << i;
  // This value lies so far below any 32-bit entry time that the first call misses the cache,
  // without overflowing the subtraction.
  minuteStart_ = INT64_MIN / 2;  // no minute cached yet
}

uint32_t ConditionMatcher::TimeMask(int64_t time) {
  uint32_t mask = untimed_;
  if (timed_ == 0) return mask;  // nothing depends on the time: no calendar at all
  const CalendarFields f = calendar_.Fields(time);
  // Visits the set bits lowest first: bits &= bits - 1 clears the lowest set bit on each pass.
  for (uint32_t bits = timed_; bits != 0; bits &= bits - 1) {
    const int i = __builtin_ctz(bits);
    if (TimeTestsPass(conditions_[static_cast<std::size_t>(i)], f)) mask |= 1u << i;
  }
  minuteStart_ = calendar_.MinuteStart(time);
  minuteMask_ = mask;
  return mask;
}

}  // namespace qv::player
