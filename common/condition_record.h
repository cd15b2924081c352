// The condition record: 232 bytes of little-endian fields that both deliverables share. The
// control stores its recording conditions in it, the player its search conditions, and the
// recording server's search requests carry it. -1 marks a signed key as not set.
//
//   0 link          4 reserved        8 i16 server      10 i8 camera     11 i8 media type
//   12 i32 start year   16 i32 end year (the player's time range; the control leaves them 0)
//   20/24 start/end month 0-11   28 day link     32/36 start/end day 1-31
//   40 hour link    44/48 start/end hour 0-23    52 minute link   56/60 start/end minute 0-59
//   64 weekday mask (bit 0 Sunday; 0 = every day)   68 16 reserved
//   84 "on" mask    88 reserved      92 "off" mask    96 reserved      100 any-of flag
//   104 128 description, NUL-terminated
//
// The two text forms and the two readings of the time fields stay with their users: the
// control's in mirado/record/condition.h, the player's in player/search/search_condition.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t kConditionSize = 232;
inline constexpr std::size_t kConditionTextSize = 128;  // description, NUL included
using ConditionBytes = std::array<uint8_t, kConditionSize>;

struct CQvCondition {
  uint32_t link = 0;       // in an array: non-zero when another record follows
  uint32_t reserved4 = 0;
  int16_t server = -1;     // server index, -1 any
  int8_t camera = -1;      // camera number, -1 any
  int8_t media = -1;       // media type (0 picture, 1 event), -1 any
  int32_t startYear = 0;   // the player's time range; not tested
  int32_t endYear = 0;
  int32_t startMonth = -1;  // 0-11
  int32_t endMonth = -1;
  // The links tie a level to the one above it: 1 makes one continuous span instead of a
  // window checked on its own. The day link ties days to months; the player ties hours to
  // days with the hour link and minutes to hours with the minute link, while the control
  // reads the hour link as its continuous time span (hours with minutes) and writes the
  // minute link like it.
  int32_t dayLink = 0;
  int32_t startDay = -1;    // 1-31
  int32_t endDay = -1;
  int32_t hourLink = 0;
  int32_t startHour = -1;   // 0-23
  int32_t endHour = -1;
  int32_t minuteLink = 0;
  int32_t startMinute = -1;  // 0-59
  int32_t endMinute = -1;
  uint32_t weekdays = 0;     // bit 0 Sunday .. bit 6 Saturday; 0 = every day
  std::array<uint8_t, 16> reserved68{};
  uint32_t onMask = 0;       // byte 0: inputs that must be open; byte 3: motion areas that must be active
  uint32_t reserved88 = 0;
  uint32_t offMask = 0;      // byte 0: inputs that must be closed
  uint32_t reserved96 = 0;
  uint32_t anyOf = 0;        // 0: every selected input and area; non-zero: one of them suffices
  std::array<char, kConditionTextSize> description{};

  bool operator==(const CQvCondition&) const = default;

  // The "always" condition: no month, day, hour or minute bound, no weekday, and zero masks
  // and reserved words from offset 68 to 103. (The player's text form has its own test.)
  bool IsAlways() const;

  // The description up to its first NUL.
  std::string_view Description() const;
  // Stores `text`, cut to 127 characters; the rest of the field becomes NUL.
  void SetDescription(std::string_view text);
};

// The date span as both text forms show it, "MM/DD~MM/DD" (months stored from 0). A record
// read from a file may hold any value: the shown month is computed wide, never overflowing.
std::string DateSpanText(const CQvCondition& c);

// The stored form. Pure function.
ConditionBytes EncodeCondition(const CQvCondition& c);
// Any 232 bytes decode; the description is NUL-terminated after decoding whatever the bytes
// held (its 128th byte is never text), and bytes after its NUL are kept so that a record
// read and written again keeps its bytes. Pure function.
CQvCondition DecodeCondition(std::span<const uint8_t, kConditionSize> bytes);

}  // namespace qv
