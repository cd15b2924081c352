// Condition records: their 232-byte form, text form, matching and the dialog's "OK".
#include <gtest/gtest.h>

#include <cstdint>

#include "common/byte_order.h"
#include "mirado/record/condition.h"
#include "record_test_support.h"

namespace qv::record {
namespace {

// Builds a std::tm with only the fields the matcher is given here. Month is zero-based and weekday
// counts from Sunday as 0, so the defaults are Monday, 15 June. Every other field is zero.
std::tm At(int hour, int minute, int wday = 1, int mon = 5, int mday = 15) {
  std::tm t{};
  t.tm_hour = hour, t.tm_min = minute, t.tm_wday = wday, t.tm_mon = mon, t.tm_mday = mday;
  return t;
}

// Keeps the first 60 bytes of a test frame whose input and motion bytes are set. The matching
// tests pass this header to ConditionMatches as the source of the events.
std::array<uint8_t, 60> Header(uint8_t inputs = 0, uint8_t motion = 0) {
  test::FrameOptions o;
  o.inputs = inputs;
  o.motion = motion;
  const auto f = test::MakeFrame(o);
  std::array<uint8_t, 60> h{};
  std::copy(f.begin(), f.begin() + 60, h.begin());
  return h;
}

// Each field is checked at a fixed offset in the 232-byte record. The server's low byte comes
// first, the description starts at byte 104, and decoding the bytes gives back an equal record.
TEST(Condition, EncodesEveryFieldAtItsOffsetAndDecodesBack) {
  CQvCondition c;
  c.link = 1;
  c.server = 0x0102;
  c.camera = 3;
  c.startMonth = 11, c.endMonth = 1, c.dayLink = 1, c.startDay = 20, c.endDay = 10;
  c.hourLink = 1, c.startHour = 22, c.endHour = 6, c.minuteLink = 1, c.startMinute = 0, c.endMinute = 0;
  c.weekdays = 0x41;
  c.onMask = 0x02000001;
  c.offMask = 0x4;
  c.anyOf = 1;
  c.SetDescription("night watch");
  const ConditionBytes b = EncodeCondition(c);
  static_assert(sizeof(b) == 232);
  EXPECT_EQ(LoadU32LE(&b[0]), 1u);
  EXPECT_EQ(b[8], 0x02);
  EXPECT_EQ(b[9], 0x01);
  EXPECT_EQ(b[10], 3);
  EXPECT_EQ(b[11], 0xFF);
  EXPECT_EQ(LoadU32LE(&b[20]), 11u);
  EXPECT_EQ(LoadU32LE(&b[44]), 22u);
  EXPECT_EQ(LoadU32LE(&b[60]), 0u);
  EXPECT_EQ(LoadU32LE(&b[64]), 0x41u);
  EXPECT_EQ(LoadU32LE(&b[84]), 0x02000001u);
  EXPECT_EQ(LoadU32LE(&b[92]), 4u);
  EXPECT_EQ(LoadU32LE(&b[100]), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[104])), "night watch");
  EXPECT_EQ(DecodeCondition(b), c);
  // One byte short of the record size, and decoding gives nothing.
  EXPECT_FALSE(DecodeCondition(std::span(b).first(231)));
  // A description without its NUL comes back terminated.
  ConditionBytes full = b;
  // The 128 description bytes hold no NUL, so the decoded text keeps 127 of them.
  std::fill(full.begin() + 104, full.end(), 'x');
  EXPECT_EQ(DecodeCondition(full)->Description().size(), 127u);
}

// The text form is five bracketed parts: weekdays, dates, time, motion and inputs. A default
// record prints as "[Always]" instead.
TEST(Condition, TextForms) {
  auto make = [](auto edit) {
    CQvCondition c;
    edit(c);
    return c;
  };
  struct Case {
    CQvCondition c;
    const char* text;
  };
  const Case cases[] = {
      {CQvCondition{}, "[Always]"},
      {make([](CQvCondition& c) { c.weekdays = 1; }), "[Sun][][][][]"},
      {make([](CQvCondition& c) {
         // Weekday bits 1 and 5 give Mon and Fri. onMask bit 25 prints as M2, so motion bits start
         // at bit 24 and are shown from 1. Bit 0 prints as oD1, input 1 open.
         c.weekdays = (1 << 1) | (1 << 5);
         c.startHour = 8, c.startMinute = 30, c.endHour = 18, c.endMinute = 0;
         c.onMask = (1u << 25) | 1u;
       }),
       "[Mon,Fri][][08:30~18:00][M2,][oD1]"},
      {make([](CQvCondition& c) {
         c.weekdays = 0x7F;
         // Months are stored from 0 and printed plus one, so 0 and 11 show as 01 and 12. offMask
         // 0x22 sets bits 1 and 5, shown as the closed inputs cD2 and cD6.
         c.startMonth = 0, c.startDay = 1, c.endMonth = 11, c.endDay = 31;
         c.onMask = (1u << 24) | (1u << 29);
         c.offMask = 0x22;
       }),
       "[Sun,Mon,Tue,Wen,Thu,Fri,Sat][01/01~12/31][][M1,M6,][cD2,cD6]"},
      // A damaged record's month is shown as it is, without overflowing.
      {make([](CQvCondition& c) {
         // The shown months are INT32_MAX + 1 and INT32_MIN + 1. The one is added in a type wider
         // than int32_t.
         c.startMonth = INT32_MAX, c.startDay = 1, c.endMonth = INT32_MIN, c.endDay = 2;
       }),
       "[][2147483648/01~-2147483647/02][][][]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionText(c.c), c.text);
    // With an 8-byte buffer, the text is cut to 7 characters plus the terminator. The return value
    // is still the full length, as with snprintf.
    char small[8];
    EXPECT_EQ(ConditionText(c.c, small), std::string(c.text).size());
    EXPECT_EQ(std::string(small), std::string(c.text).substr(0, 7));
  }
}

TEST(Condition, MatchesSchedulesAcrossMidnightAndTheNewYear) {
  // Both ends of the time span match. For night, 22:00 and 06:00 are inside, while 21:59 and 06:01
  // are outside.
  CQvCondition night;  // 22:00 to 06:00 as the dialog stores it
  night.hourLink = night.minuteLink = 1;
  night.startHour = 22, night.startMinute = 0, night.endHour = 6, night.endMinute = 0;
  // The date span wraps past December. 25 December and 5 January match; 19 December, 11 January
  // and 15 June do not.
  CQvCondition winter;  // 20 December to 10 January, one continuous span
  winter.dayLink = 1;
  winter.startMonth = 11, winter.startDay = 20, winter.endMonth = 0, winter.endDay = 10;
  CQvCondition sunday;
  sunday.weekdays = 1;
  const auto h = Header();
  struct Case {
    const CQvCondition* c;
    std::tm now;
    bool match;
  };
  const Case cases[] = {
      {&night, At(23, 15), true},  {&night, At(5, 59), true},   {&night, At(12, 0), false},
      {&night, At(22, 0), true},   {&night, At(6, 0), true},    {&night, At(6, 1), false},
      {&night, At(21, 59), false}, {&winter, At(12, 0, 1, 11, 25), true}, {&winter, At(12, 0, 1, 0, 5), true},
      {&winter, At(12, 0, 1, 11, 19), false}, {&winter, At(12, 0, 1, 0, 11), false},
      {&winter, At(12, 0, 1, 5, 15), false},  {&sunday, At(12, 0, 0), true}, {&sunday, At(12, 0, 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ConditionText(*c.c) + " at " + std::to_string(c.now.tm_mon + 1) + "/" + std::to_string(c.now.tm_mday) +
                 " " + std::to_string(c.now.tm_hour) + ":" + std::to_string(c.now.tm_min) + " day " +
                 std::to_string(c.now.tm_wday));
    EXPECT_EQ(ConditionMatches(*c.c, h.data(), c.now), c.match);
  }
  // An empty list matches nothing. A list matches as soon as one of its conditions does: here the
  // default condition matches where sunday does not.
  EXPECT_FALSE(Matches({}, h.data(), At(12, 0)));
  const CQvCondition list[] = {sunday, CQvCondition{}};
  EXPECT_TRUE(Matches(list, h.data(), At(12, 0, 3)));  // the always condition
}

TEST(Condition, MatchesEventsInAllOfAndAnyOfModes) {
  CQvCondition area3;  // motion in area 3, all-of
  // Motion area 3 is onMask bit 26, read as bit 2 of the motion byte. The motion byte 0x3B lacks
  // that bit, so it fails even with every input set.
  area3.onMask = 1u << 26;
  CQvCondition anyInput;  // input 1 or 2 open, any-of
  anyInput.onMask = 0x3;
  anyInput.anyOf = 1;
  CQvCondition closed;  // input 2 closed and input 1 open, all-of
  closed.onMask = 0x1;
  // In all-of mode, bit 0 must be set and bit 1 clear in the inputs byte. So 0x1 passes, 0x3 fails
  // on input 2, and 0x0 fails on input 1.
  closed.offMask = 0x2;
  CQvCondition anyClosed;  // any-of: fails only when every off input is open
  // With inputs 0x2, bit 2 is still clear, which is enough. With 0x6, both off bits are set, so
  // the condition fails.
  anyClosed.offMask = 0x6;
  anyClosed.anyOf = 1;
  struct Case {
    const CQvCondition* c;
    uint8_t inputs, motion;
    bool match;
  };
  const Case cases[] = {
      {&area3, 0, 0x04, true},     {&area3, 0, 0x03, false},    {&area3, 0xFF, 0x3B, false},
      {&anyInput, 0x2, 0, true},   {&anyInput, 0x4, 0, false},  {&closed, 0x1, 0, true},
      {&closed, 0x3, 0, false},    {&closed, 0x0, 0, false},    {&anyClosed, 0x2, 0, true},
      {&anyClosed, 0x6, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ConditionText(*c.c) + " inputs " + std::to_string(c.inputs) + " motion " + std::to_string(c.motion));
    EXPECT_EQ(ConditionMatches(*c.c, Header(c.inputs, c.motion).data(), At(12, 0)), c.match);
  }
}

TEST(Condition, DialogOkFillsTheRecordAndItsText) {
  ConditionForm f;
  f.useWeekdays = true;
  f.weekdays[1] = f.weekdays[5] = true;
  f.useTime = true;
  f.startHour = 8, f.startMinute = 30, f.endHour = 18, f.endMinute = 0;
  f.motionOn[1] = true;
  f.inputOpen[0] = true;
  CQvCondition c;
  // With no description in the form, the generated text form becomes the description. Dates left
  // unused store startMonth as -1.
  EditCondition(c, f);
  EXPECT_EQ(c.Description(), "[Mon,Fri][][08:30~18:00][M2,][oD1]");
  EXPECT_EQ(c.startMonth, -1);
  EXPECT_EQ(c.anyOf, 0u);
  // This passes on a Friday at 09:00 with input 1 open and motion bit 1, that is M2.
  EXPECT_TRUE(ConditionMatches(c, Header(0x1, 0x2).data(), At(9, 0, 5)));
  f.description = "Front door";
  EditCondition(c, f);
  EXPECT_EQ(c.Description(), "Front door");
  // An empty form turns the record back into the always condition, text included.
  EditCondition(c, ConditionForm{});
  EXPECT_TRUE(c.IsAlways());
  EXPECT_EQ(c.Description(), "[Always]");
}

}  // namespace
}  // namespace qv::record
