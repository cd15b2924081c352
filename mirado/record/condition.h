// Recording conditions: a schedule (weekdays, a date span, a time span) combined with an event
// (motion areas, digital inputs open or closed). The stored record is 232 bytes of 32-bit
// little-endian fields; -1 marks a signed field as not set. The player reads the same record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::record {

inline constexpr std::size_t kConditionSize = 232;
inline constexpr std::size_t kConditionTextSize = 128;  // description, NUL included

struct CQvCondition {
  uint32_t next = 0;        // 0: link in a list / non-zero when another record follows in an array
  uint32_t reserved4 = 0;
  int16_t server = -1;      // -1 any; else equals frame header bytes 28-29 byte for byte
  int8_t camera = -1;       // -1 any; else equals frame header byte 30
  int8_t third = -1;        // -1 any; else must be 0
  std::array<uint8_t, 8> reserved12{};
  int32_t startMonth = -1;  // 0-11
  int32_t endMonth = -1;
  int32_t dateMode = 0;     // 1: one continuous span from start date to end date
  int32_t startDay = -1;    // 1-31
  int32_t endDay = -1;
  int32_t timeMode = 0;     // 1: hour and minute form one continuous span
  int32_t startHour = -1;   // 0-23
  int32_t endHour = -1;
  int32_t minuteMode = 0;   // written like timeMode
  int32_t startMinute = -1; // 0-59
  int32_t endMinute = -1;
  uint32_t weekdays = 0;    // bit 0 Sunday .. bit 6 Saturday; 0 = every day
  std::array<uint8_t, 16> reserved68{};
  uint32_t onMask = 0;      // byte 0: inputs that must be open; byte 3: motion areas that must be active
  uint32_t reserved88 = 0;
  uint32_t offMask = 0;     // byte 0: inputs that must be closed
  uint32_t reserved96 = 0;
  uint32_t anyOf = 0;       // 0: every selected input and area; else one of them suffices
  std::array<char, kConditionTextSize> description{};

  bool operator==(const CQvCondition&) const = default;

  // The "always" condition: no date, day, time or minute bound, no weekday, zero masks.
  bool IsAlways() const;
  // The description up to its first NUL.
  std::string_view Description() const;
  // Stores `text`, cut to 127 characters.
  void SetDescription(std::string_view text);
};

using ConditionBytes = std::array<uint8_t, kConditionSize>;

ConditionBytes EncodeCondition(const CQvCondition& c);
// Decodes 232 bytes; nullopt when fewer are given. The description is always NUL-terminated
// after decoding, whatever the bytes held. Pure function.
std::optional<CQvCondition> DecodeCondition(std::span<const uint8_t> bytes);

// The text form: "[Always]", or five bracketed groups such as "[Mon,Fri][][08:30~18:00][M2,][oD1]".
// Pure function.
std::string ConditionText(const CQvCondition& c);
// As above into `buffer` (NUL-terminated, cut to fit); returns the text's full length.
std::size_t ConditionText(const CQvCondition& c, std::span<char> buffer);

// Whether one condition holds for a frame (its 60-byte header) at local time `now`
// (tm_mon 0-11, tm_mday, tm_hour, tm_min, tm_wday). Pure function.
bool ConditionMatches(const CQvCondition& c, const uint8_t* frameHeader, const std::tm& now);
// True when any condition of the list holds; an empty list matches nothing. Pure function.
bool Matches(std::span<const CQvCondition> conditions, const uint8_t* frameHeader, const std::tm& now);

// What the "Condition" dialog offers, as plain values; see EditCondition.
struct ConditionForm {
  std::string description;
  bool useWeekdays = false;
  std::array<bool, 7> weekdays{};  // Sunday first
  bool useTime = false;
  int startHour = 0, startMinute = 0, endHour = 23, endMinute = 59;
  bool useDate = false;
  int startMonth = 1, startDay = 1, endMonth = 12, endDay = 31;  // months 1-12 as shown
  std::array<bool, 6> motionOn{};  // areas 1-6
  std::array<bool, 6> inputOpen{}; // inputs 1-6
  std::array<bool, 6> inputClosed{};
};

// The dialog's "OK": the checked parts go into `record` (an unchecked part is left unset), the
// masks are built (input i and area i to bit i - 1), the any-of flag becomes 0, and the
// description becomes the text form when it is empty or starts with "[". Pure function.
void EditCondition(CQvCondition& record, const ConditionForm& form);

}  // namespace qv::record
