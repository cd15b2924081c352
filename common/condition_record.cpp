/*
 * Converts CQvCondition to and from its fixed 232-byte little-endian layout, with field offsets as
 * the header lists them. EncodeCondition and DecodeCondition walk the same fields in the same
 * order, and the thirteen signed words from offset 12 go through parallel arrays. The other
 * functions show or test parts of a record.
 */
#include "common/condition_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/byte_order.h"

namespace qv {

std::string DateSpanText(const CQvCondition& c) {
  char buf[96];
  // Months are stored from 0 and shown from 1, widened to long long so that a file value of
  // INT32_MAX cannot overflow. For example, months 0 and 11 with days 5 and 31 give "01/05~12/31".
  std::snprintf(buf, sizeof buf, "%02lld/%02d~%02lld/%02d", c.startMonth + 1LL, c.startDay, c.endMonth + 1LL, c.endDay);
  return buf;
}

// Years, links, server, camera, media and the description play no part in this test.
bool CQvCondition::IsAlways() const {
  for (int32_t v : {startMonth, endMonth, startDay, endDay, startHour, endHour, startMinute, endMinute})
    if (v != -1) return false;
  if (weekdays != 0) return false;
  if (std::any_of(reserved68.begin(), reserved68.end(), [](uint8_t b) { return b != 0; })) return false;
  return onMask == 0 && reserved88 == 0 && offMask == 0 && reserved96 == 0 && anyOf == 0;
}

std::string_view CQvCondition::Description() const {
  // strnlen is bounded by the field, so a description with no NUL stops at its 128th byte.
  return std::string_view(description.data(), strnlen(description.data(), description.size()));
}

void CQvCondition::SetDescription(std::string_view text) {
  description.fill('\0');
  // At most 127 bytes are copied, so the last byte keeps the NUL left by fill.
  std::memcpy(description.data(), text.data(), std::min(text.size(), description.size() - 1));
}

ConditionBytes EncodeCondition(const CQvCondition& c) {
  ConditionBytes b{};
  uint8_t* p = b.data();
  StoreU32LE(p + 0, c.link);
  StoreU32LE(p + 4, c.reserved4);
  // Signed values are stored as their bit patterns, so a server of -1 is stored as FF FF.
  StoreU16LE(p + 8, static_cast<uint16_t>(c.server));
  p[10] = static_cast<uint8_t>(c.camera);
  p[11] = static_cast<uint8_t>(c.media);
  const int32_t ints[] = {c.startYear, c.endYear,  c.startMonth, c.endMonth, c.dayLink,    c.startDay,   c.endDay,
                          c.hourLink,  c.startHour, c.endHour,   c.minuteLink, c.startMinute, c.endMinute};
  // The order must match the pointer array in DecodeCondition. Word i lies at 12 + 4i, so
  // endMinute, the thirteenth, sits at 60.
  for (std::size_t i = 0; i < std::size(ints); ++i) StoreU32LE(p + 12 + 4 * i, static_cast<uint32_t>(ints[i]));
  StoreU32LE(p + 64, c.weekdays);
  std::copy(c.reserved68.begin(), c.reserved68.end(), p + 68);
  StoreU32LE(p + 84, c.onMask);
  StoreU32LE(p + 88, c.reserved88);
  StoreU32LE(p + 92, c.offMask);
  StoreU32LE(p + 96, c.reserved96);
  StoreU32LE(p + 100, c.anyOf);
  // All 128 bytes are copied, including any after the NUL, so a decoded record is written back
  // unchanged.
  std::memcpy(p + 104, c.description.data(), kConditionTextSize);
  return b;
}

CQvCondition DecodeCondition(std::span<const uint8_t, kConditionSize> bytes) {
  const uint8_t* p = bytes.data();
  CQvCondition c;
  c.link = LoadU32LE(p);
  c.reserved4 = LoadU32LE(p + 4);
  c.server = static_cast<int16_t>(LoadU16LE(p + 8));
  c.camera = static_cast<int8_t>(p[10]);
  c.media = static_cast<int8_t>(p[11]);
  int32_t* ints[] = {&c.startYear, &c.endYear,  &c.startMonth, &c.endMonth, &c.dayLink,    &c.startDay,   &c.endDay,
                     &c.hourLink,  &c.startHour, &c.endHour,   &c.minuteLink, &c.startMinute, &c.endMinute};
  for (std::size_t i = 0; i < std::size(ints); ++i) *ints[i] = static_cast<int32_t>(LoadU32LE(p + 12 + 4 * i));
  c.weekdays = LoadU32LE(p + 64);
  std::copy(p + 68, p + 84, c.reserved68.begin());
  c.onMask = LoadU32LE(p + 84);
  c.reserved88 = LoadU32LE(p + 88);
  c.offMask = LoadU32LE(p + 92);
  c.reserved96 = LoadU32LE(p + 96);
  c.anyOf = LoadU32LE(p + 100);
  std::memcpy(c.description.data(), p + 104, kConditionTextSize);
  // Forces a terminator whatever the stored byte was.
  c.description.back() = '\0';
  return c;
}

}  // namespace qv
