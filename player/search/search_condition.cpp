/*
 * Converts search conditions between the record, the player's bracketed text and a local time
 * range, and tests calendar fields against a record. ParseConditionText reads five bracketed
 * groups with TextReader and checks each range. It turns the motion and input lists into onMask
 * and offMask bits, and ConditionText writes the same form back. TimeTestsPass chains the month,
 * day, hour and minute tests through the link flags. AbsoluteSpan turns a fully set, fully linked
 * condition into two points in time.
 */
#include "player/search/search_condition.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/byte_order.h"

namespace qv::player {
namespace {

// Inclusive range test that wraps past the end of the cycle when end < start.
bool InRange(int value, int start, int end) {
  // Example over hours: start 10, end 2 accepts 23 and 1 but not 5.
  return start <= end ? (value >= start && value <= end) : (value >= start || value <= end);
}

// A small reader for the text form.
struct TextReader {
  std::string_view s;
  bool Eat(char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
  }
  bool EatWord(std::string_view w) {
    if (!s.starts_with(w)) return false;
    s.remove_prefix(w.size());
    return true;
  }
  std::optional<int> Number() {
    int v = 0;
    // from_chars accepts a leading minus, which lets the server and camera be written as -1. An
    // empty view or an overflowing number gives nullopt.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end == s.data()) return std::nullopt;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return v;
  }
  // The text up to the next ']' (consumed).
  std::optional<std::string_view> Group() {
    if (!Eat('[')) return std::nullopt;
    // A group ends at the first ']', so brackets do not nest, and an unclosed group fails the
    // parse.
    const auto close = s.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view g = s.substr(0, close);
    s.remove_prefix(close + 1);
    return g;
  }
};

Error Bad(std::string_view text, const std::string& why) {
  return MakeError(2, "\"" + std::string(text) + "\" is not a search condition (" + why +
                          "); write [server:camera][MM/DD~MM/DD][HH:MM~HH:MM][M1,M2][oD1,cD2] or [Always]");
}

bool Within(std::optional<int> v, int lo, int hi) { return v && *v >= lo && *v <= hi; }

// "a,b" lists of a prefix and a number 1-6: "M1,M3" or "oD1,cD2".
template <class Take>
bool ReadList(std::string_view group, Take take) {
  // An empty group is an empty list. A trailing comma, as in M1, and an empty item between two
  // commas are both refused.
  while (!group.empty()) {
    const auto comma = group.find(',');
    const std::string_view item = group.substr(0, comma);
    if (!take(item)) return false;
    if (comma == std::string_view::npos) break;
    group.remove_prefix(comma + 1);
    if (group.empty()) return false;
  }
  return true;
}

std::optional<int> ItemNumber(std::string_view item, std::string_view prefix) {
  // Exactly one digit must follow the prefix, so M0, M7 and M12 are refused.
  if (!item.starts_with(prefix) || item.size() != prefix.size() + 1) return std::nullopt;
  const int n = item.back() - '0';
  return n >= 1 && n <= 6 ? std::optional<int>(n) : std::nullopt;
}

}  // namespace

SearchCondition RangeCondition(std::time_t start, std::time_t end) {
  SearchCondition c;
  std::tm s{}, e{};
  localtime_r(&start, &s);
  localtime_r(&end, &e);
  // Years are made absolute while months stay 0-based as in tm.
  c.startYear = s.tm_year + 1900;
  c.endYear = e.tm_year + 1900;
  c.startMonth = s.tm_mon;
  c.endMonth = e.tm_mon;
  c.startDay = s.tm_mday;
  c.endDay = e.tm_mday;
  c.startHour = s.tm_hour;
  c.endHour = e.tm_hour;
  c.startMinute = s.tm_min;
  c.endMinute = e.tm_min;
  c.dayLink = c.hourLink = c.minuteLink = 1;
  return c;
}

std::string ConditionText(const CQvCondition& c) {
  bool reservedZero = true;
  for (uint8_t b : c.reserved68) reservedZero = reservedZero && b == 0;
  // The text has no group for weekdays, years, links or media, so those fields are not carried by
  // the text form.
  if (c.server == -1 && c.camera == -1 && c.startMonth == -1 && c.startDay == -1 && c.startHour == -1 &&
      c.startMinute == -1 && c.weekdays == 0 && reservedZero && c.onMask == 0 && c.reserved88 == 0 &&
      c.offMask == 0 && c.reserved96 == 0)
    return "[Always]";
  char buf[64];
  std::string t;
  std::snprintf(buf, sizeof buf, "[%d:%d][", c.server, c.camera);
  t += buf;
  if (c.startDay != -1) {
    t += DateSpanText(c);
  }
  t += "][";
  if (c.startHour != -1) {
    std::snprintf(buf, sizeof buf, "%02d:%02d~%02d:%02d", c.startHour, c.startMinute, c.endHour, c.endMinute);
    t += buf;
  }
  t += "][";
  std::string group;
  for (int n = 1; n <= 6; ++n)
    if (c.onMask & (1u << (24 + n - 1))) group += "M" + std::to_string(n) + ",";
  if (!group.empty()) group.pop_back();
  t += group + "][";
  group.clear();
  for (int n = 1; n <= 6; ++n) {
    // An input set in both masks is written only as oD.
    if (c.onMask & (1u << (n - 1)))
      group += "oD" + std::to_string(n) + ",";
    else if (c.offMask & (1u << (n - 1)))
      group += "cD" + std::to_string(n) + ",";
  }
  if (!group.empty()) group.pop_back();
  return t + group + "]";
}

Result<SearchCondition> ParseConditionText(std::string_view text) {
  SearchCondition c;
  // The text is stored before any check, so a parsed [Always] keeps its text as well.
  c.SetDescription(text);
  if (text == "[Always]") return c;
  TextReader r{text};
  const auto who = r.Group();
  if (!who) return Bad(text, "five bracketed groups are needed");
  TextReader w{*who};
  const auto server = w.Number();
  if (!Within(server, -1, 255) || !w.Eat(':')) return Bad(text, "the first group is server:camera, -1 for any");
  const auto camera = w.Number();
  // Camera 0 is refused, -1 means any camera, and nothing may follow the camera inside the group.
  if (!(camera == -1 || Within(camera, 1, 6)) || !w.s.empty()) return Bad(text, "the camera is 1-6 or -1");
  c.server = static_cast<int16_t>(*server);
  c.camera = static_cast<int8_t>(*camera);
  const auto date = r.Group();
  if (!date) return Bad(text, "the second group is the date span MM/DD~MM/DD");
  if (!date->empty()) {
    TextReader d{*date};
    const auto sm = d.Number(); const bool s1 = d.Eat('/'); const auto sd = d.Number(); const bool s2 = d.Eat('~');
    const auto em = d.Number(); const bool s3 = d.Eat('/'); const auto ed = d.Number();
    // Months are read as 1-12 and stored as 0-11 to match tm_mon. Day 31 is accepted for every
    // month.
    if (!(s1 && s2 && s3 && d.s.empty() && Within(sm, 1, 12) && Within(em, 1, 12) && Within(sd, 1, 31) && Within(ed, 1, 31)))
      return Bad(text, "the date span is MM/DD~MM/DD");
    c.startMonth = *sm - 1; c.endMonth = *em - 1; c.startDay = *sd; c.endDay = *ed;
  }
  const auto time = r.Group();
  if (!time) return Bad(text, "the third group is the time span HH:MM~HH:MM");
  if (!time->empty()) {
    TextReader h{*time};
    const auto sh = h.Number(); const bool s1 = h.Eat(':'); const auto sn = h.Number(); const bool s2 = h.Eat('~');
    const auto eh = h.Number(); const bool s3 = h.Eat(':'); const auto en = h.Number();
    if (!(s1 && s2 && s3 && h.s.empty() && Within(sh, 0, 23) && Within(eh, 0, 23) && Within(sn, 0, 59) && Within(en, 0, 59)))
      return Bad(text, "the time span is HH:MM~HH:MM");
    c.startHour = *sh; c.endHour = *eh; c.startMinute = *sn; c.endMinute = *en;
  }
  const auto motion = r.Group();
  if (!motion || !ReadList(*motion, [&](std::string_view item) {
        const auto n = ItemNumber(item, "M");
        // Example: [M1,M3] sets bits 24 and 26.
        if (n) c.onMask |= 1u << (24 + *n - 1);
        return n.has_value();
      }))
    return Bad(text, "the fourth group lists motion areas M1-M6");
  const auto inputs = r.Group();
  if (!inputs || !ReadList(*inputs, [&](std::string_view item) {
        // The comma expression sets the bit and then yields true.
        if (const auto n = ItemNumber(item, "oD")) return (c.onMask |= 1u << (*n - 1)), true;
        if (const auto n = ItemNumber(item, "cD")) return (c.offMask |= 1u << (*n - 1)), true;
        return false;
      }))
    return Bad(text, "the fifth group lists inputs oD1-oD6 (open) and cD1-cD6 (closed)");
  if (!r.s.empty()) return Bad(text, "text after the fifth group");
  return c;
}

bool TimeTestsPass(const CQvCondition& c, const CalendarFields& t) {
  // weekdays is a bitmask with bit 0 for Sunday, and 0 means every day.
  if (c.weekdays != 0 && !(c.weekdays & (1u << t.weekday))) return false;
  const bool monthSet = c.startMonth != -1;
  if (monthSet && !InRange(t.month, c.startMonth, c.endMonth)) return false;
  const bool daySet = c.startDay != -1;
  // Days count as linked only when months are set too. Otherwise the day range is tested alone and
  // wraps like the hours.
  const bool dayLinked = daySet && monthSet && c.dayLink == 1;
  // "At the start point" of each level, when the levels are chained by their links.
  bool atStart = true, atEnd = true;
  if (daySet) {
    if (dayLinked) {
      // Linked days bound only the first and last month. With 03/20~05/10, every April day passes,
      // March passes from the 20th and May up to the 10th.
      if (t.month == c.startMonth && t.day < c.startDay) return false;
      if (t.month == c.endMonth && t.day > c.endDay) return false;
      atStart = t.month == c.startMonth && t.day == c.startDay;
      atEnd = t.month == c.endMonth && t.day == c.endDay;
    } else {
      if (!InRange(t.day, c.startDay, c.endDay)) return false;
      atStart = t.day == c.startDay;
      atEnd = t.day == c.endDay;
    }
  }
  const bool hourSet = c.startHour != -1;
  if (hourSet) {
    if (daySet && c.hourLink == 1) {
      // Linked hours bound only the start and end days. With a start of day 20 at 08:00, hour 7
      // fails on the 20th but passes on the 21st.
      if (atStart && t.hour < c.startHour) return false;
      if (atEnd && t.hour > c.endHour) return false;
      // atStart and atEnd narrow at each level, so the minute bounds below apply only at the exact
      // first or last hour of the chain.
      atStart = atStart && t.hour == c.startHour;
      atEnd = atEnd && t.hour == c.endHour;
    } else {
      // Without a day test or a link, the hour range stands alone and starts a new chain.
      if (!InRange(t.hour, c.startHour, c.endHour)) return false;
      atStart = t.hour == c.startHour;
      atEnd = t.hour == c.endHour;
    }
  }
  if (c.startMinute != -1) {
    if (hourSet && c.minuteLink == 1) {
      // Example with hours set and minutes linked, 08:15~17:45: 09:05 passes because neither
      // boundary hour is reached, but 08:10 fails.
      if (atStart && t.minute < c.startMinute) return false;
      if (atEnd && t.minute > c.endMinute) return false;
    } else if (!InRange(t.minute, c.startMinute, c.endMinute)) {
      return false;
    }
  }
  return true;
}

bool HasTimeTests(const CQvCondition& c) {
  // Years and links are not read, so a condition with only years set has no time test.
  return c.weekdays != 0 || c.startMonth != -1 || c.startDay != -1 || c.startHour != -1 || c.startMinute != -1;
}

std::optional<std::pair<int64_t, int64_t>> AbsoluteSpan(const CQvCondition& c) {
  // A cleared condition, with every key -1, is refused here.
  if (c.startYear < 1970 || c.endYear < 1970 || c.startYear > 2200 || c.endYear > 2200) return std::nullopt;
  if (c.startMonth < 0 || c.startMonth > 11 || c.endMonth < 0 || c.endMonth > 11 || c.startDay < 1 ||
      c.endDay < 1 || c.startDay > 31 || c.endDay > 31 || c.startHour < 0 || c.endHour < 0 || c.startHour > 23 ||
      c.endHour > 23 || c.startMinute < 0 || c.endMinute < 0 || c.startMinute > 59 || c.endMinute > 59)
    return std::nullopt;
  if (c.dayLink != 1 || c.hourLink != 1 || c.minuteLink != 1) return std::nullopt;
  const auto point = [](int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // tm_isdst -1 lets mktime decide whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
  };
  // The +59 makes the end minute count whole: an end of 17:45 reaches the last second of that
  // minute.
  return std::pair{point(c.startYear, c.startMonth, c.startDay, c.startHour, c.startMinute),
                   point(c.endYear, c.endMonth, c.endDay, c.endHour, c.endMinute) + 59};
}

}  // namespace qv::player
