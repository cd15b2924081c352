#include "player/search/local_calendar.h"

#include <ctime>

namespace qv::player {

void LocalCalendar::Refill(int64_t time) {
  ++conversions_;
  std::tm tm{};
  const std::time_t t = static_cast<std::time_t>(time);
  if (!localtime_r(&t, &tm)) {
    // Out of the C library's range: a one-second span of fields it cannot give.
    base_ = CalendarFields{};
    spanStart_ = time;
    spanEnd_ = time + 1;
    return;
  }
  base_ = CalendarFields{tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_wday};
  const int64_t minuteStart = time - tm.tm_sec;
  const int64_t hourStart = minuteStart - int64_t{tm.tm_min} * 60;
  // The whole hour when its first and last seconds have the same UTC offset and hour, else
  // this minute alone.
  std::tm first{}, last{};
  const std::time_t firstSecond = static_cast<std::time_t>(hourStart);
  const std::time_t lastSecond = static_cast<std::time_t>(hourStart + 3599);
  const bool sameHour = tm.tm_sec < 60 && localtime_r(&firstSecond, &first) && localtime_r(&lastSecond, &last) &&
                        first.tm_gmtoff == tm.tm_gmtoff && last.tm_gmtoff == tm.tm_gmtoff &&
                        first.tm_hour == tm.tm_hour && last.tm_hour == tm.tm_hour && first.tm_min == 0;
  if (sameHour) {
    base_.minute = 0;
    spanStart_ = hourStart;
    spanEnd_ = hourStart + 3600;
  } else {
    spanStart_ = minuteStart;
    spanEnd_ = minuteStart + 60;
  }
}

}  // namespace qv::player
