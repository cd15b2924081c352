// Local calendar fields of index-entry times, converted once per span of time instead of once
// per entry: a store holds millions of entries, and the C library's conversion costs far
// more than reading an entry. Within one local hour (when the UTC offset does not change in
// it) the fields follow from the seconds alone.
//
// One object per scanning thread; not thread-safe.
#pragma once

#include <cstdint>

#include "player/search/search_condition.h"

namespace qv::player {

class LocalCalendar {
 public:
  // The local calendar fields of `time` (seconds since 1970 UTC).
  CalendarFields Fields(int64_t time) {
    if (time < spanStart_ || time >= spanEnd_) Refill(time);
    CalendarFields f = base_;
    f.minute = base_.minute + static_cast<int>((time - spanStart_) / 60);
    return f;
  }
  // The first second of the minute that holds `time`, within the current span.
  int64_t MinuteStart(int64_t time) {
    if (time < spanStart_ || time >= spanEnd_) Refill(time);
    return spanStart_ + (time - spanStart_) / 60 * 60;
  }
  int64_t conversions() const { return conversions_; }

 private:
  void Refill(int64_t time);

  int64_t spanStart_ = 1;  // empty span
  int64_t spanEnd_ = 0;
  CalendarFields base_;
  int64_t conversions_ = 0;
};

}  // namespace qv::player
