// Recording conditions: a schedule (weekdays, a date span, a time span) combined with an event
// (motion areas, digital inputs open or closed), kept in the shared 232-byte condition record
// (common/condition_record.h). Here: the control's text form, its matching rule for live
// frames and the "Condition" dialog's "OK".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/condition_record.h"

namespace qv::record {

using qv::CQvCondition;
using qv::ConditionBytes;
using qv::EncodeCondition;
using qv::kConditionSize;
using qv::kConditionTextSize;

// Decodes the first 232 bytes of `bytes`; nullopt when fewer are given. Pure function.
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
