// Search conditions: the 232-byte record, the player's text both ways, the matching rule and
// the calendar fields converted once per span.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/byte_order.h"
#include "player/search/local_calendar.h"
#include "player/search/search_condition.h"

namespace qv::player {
namespace {

// CalendarFields keeps months zero-based, as tm_mon does. At takes a calendar month from 1 to 12
// and stores month - 1. The weekday defaults to 0.
CalendarFields At(int month, int day, int hour, int minute, int weekday = 0) {
  return CalendarFields{month - 1, day, hour, minute, weekday};
}

// If parsing fails, the failure is reported and a default condition is returned, so one bad text
// does not stop the rest of the test.
SearchCondition Parsed(std::string_view text) {
  auto c = ParseConditionText(text);
  EXPECT_TRUE(c) << text << ": " << (c ? "" : c.error().message);
  return c ? *c : SearchCondition{};
}

TEST(SearchConditionTest, RecordLayoutRoundTrips) {
  // The text has the form [server:camera][MM/DD~MM/DD][HH:MM~HH:MM][motions][inputs]. Here the
  // condition is server 7, camera 2, November 3 to February 20, 22:15 to 06:05, motion 2, input 1
  // open and input 3 closed.
  SearchCondition c = Parsed("[7:2][11/03~02/20][22:15~06:05][M2][oD1,cD3]");
  c.media = 0;
  c.weekdays = 0x41;
  c.startYear = 2024;
  c.SetDescription(std::string(200, 'x'));  // longer than the field: cut to 127
  const ConditionBytes b = EncodeCondition(c);
  // In the record, the server is 16 bits at byte 8 and the camera is at 10. Media is at 11 and the
  // year at 12. The start month is stored zero-based at 20, so November is 10. The end day 20 is
  // at 36 and the start minute 15 is at 56. The description starts at byte 104.
  EXPECT_EQ(LoadU16LE(&b[8]), 7);
  EXPECT_EQ(b[10], 2);
  EXPECT_EQ(b[11], 0);
  EXPECT_EQ(LoadU32LE(&b[12]), 2024u);
  EXPECT_EQ(LoadU32LE(&b[20]), 10u);   // November as 10
  EXPECT_EQ(LoadU32LE(&b[36]), 20u);
  EXPECT_EQ(LoadU32LE(&b[56]), 15u);
  EXPECT_EQ(LoadU32LE(&b[64]), 0x41u);
  EXPECT_EQ(LoadU32LE(&b[84]), 0x02000001u);
  EXPECT_EQ(LoadU32LE(&b[92]), 0x04u);
  EXPECT_EQ(LoadU32LE(&b[100]), 1u);
  // The description field keeps at most 127 characters plus a terminating zero, so a 200-character
  // description comes back cut to 127.
  EXPECT_EQ(b[104 + 127], 0);
  SearchCondition back = DecodeCondition(b);
  EXPECT_EQ(back.Description(), std::string(127, 'x'));
  EXPECT_EQ(back, c);
  const ConditionBytes cleared = EncodeCondition(ClearedCondition());
  // A cleared condition has 0xFFFF at byte 8, which is the -1 server of its text form, and 1 in
  // the link field at byte 28.
  EXPECT_EQ(LoadU32LE(&cleared[28]), 1u);  // links 1
  EXPECT_EQ(LoadU16LE(&cleared[8]), 0xFFFF);
}

TEST(SearchConditionTest, PlayerTextBothWays) {
  struct Case {
    const char* text;
  } const cases[] = {{"[-1:-1][][08:30~18:00][M2][oD1]"}, {"[Always]"}, {"[3:-1][03/10~04/20][][][]"},
                     {"[-1:6][][][M1,M3,M6][cD1,oD2,cD6]"}, {"[-1:-1][][][][oD4]"}};
  // Every text must parse and print back unchanged, so each one below is already written the way
  // ConditionText writes it. "[Always]" stays in its short form.
  for (const Case& c : cases) EXPECT_EQ(ConditionText(Parsed(c.text)), c.text);
  SearchCondition both = ClearedCondition();
  both.onMask = 0x01;
  both.offMask = 0x01;  // open wins in the text
  EXPECT_EQ(ConditionText(both), "[-1:-1][][][][oD1]");
  SearchCondition reserved = ClearedCondition();
  reserved.reserved68[3] = 1;
  // A nonzero reserved byte does not appear in the text.
  EXPECT_EQ(ConditionText(reserved), "[-1:-1][][][][]");
}

TEST(SearchConditionTest, MalformedTextIsRefused) {
  // Refused inputs include an empty text, a missing bracket or group, camera 7, server 256, month
  // 13, hour 24, M7, a trailing comma, an unknown input prefix, trailing text and non-numeric ids.
  for (const char* text : {"", "[Always", "[-1:-1][][][]", "[1:7][][][][]", "[256:1][][][][]", "[-1:-1][13/01~01/01][][][]",
                           "[-1:-1][][24:00~01:00][][]", "[-1:-1][][][M7][]", "[-1:-1][][][M1,][]", "[-1:-1][][][][xD1]",
                           "[-1:-1][][][][]x", "[a:b][][][][]"}) {
    const auto c = ParseConditionText(text);
    EXPECT_FALSE(c) << text;
    if (!c) {
      // Every refusal carries error code 2.
      EXPECT_EQ(c.error().code, 2);
    }
  }
}

TEST(SearchConditionTest, TimeTests) {
  struct Case {
    const char* condition;
    CalendarFields at;
    bool match;
  } const cases[] = {
      // November to February wraps past December.
      {"[-1:-1][11/01~02/28][][][]", At(12, 15, 0, 0), true},
      {"[-1:-1][11/01~02/28][][][]", At(1, 15, 0, 0), true},
      {"[-1:-1][11/01~02/28][][][]", At(3, 1, 0, 0), false},
      {"[-1:-1][11/01~02/28][][][]", At(10, 31, 0, 0), false},
      // The month-day link makes one continuous span.
      {"[-1:-1][03/10~04/20][00:00~23:59][][]", At(3, 9, 23, 59), false},
      {"[-1:-1][03/10~04/20][00:00~23:59][][]", At(3, 10, 0, 0), true},
      {"[-1:-1][03/10~04/20][00:00~23:59][][]", At(3, 31, 12, 0), true},
      {"[-1:-1][03/10~04/20][00:00~23:59][][]", At(4, 20, 23, 59), true},
      {"[-1:-1][03/10~04/20][00:00~23:59][][]", At(4, 21, 0, 0), false},
      // A daily window, with the minutes bound to the start and end hours.
      {"[-1:-1][][08:30~18:00][][]", At(5, 1, 8, 29), false},
      {"[-1:-1][][08:30~18:00][][]", At(5, 1, 8, 30), true},
      {"[-1:-1][][08:30~18:00][][]", At(5, 1, 12, 59), true},
      {"[-1:-1][][08:30~18:00][][]", At(5, 1, 18, 0), true},
      {"[-1:-1][][08:30~18:00][][]", At(5, 1, 18, 1), false},
      // A night window wraps past midnight.
      {"[-1:-1][][22:00~06:00][][]", At(5, 1, 23, 15), true},
      {"[-1:-1][][22:00~06:00][][]", At(5, 1, 5, 59), true},
      {"[-1:-1][][22:00~06:00][][]", At(5, 1, 12, 0), false},
      // Hours bound to the start and end days of a date span.
      {"[-1:-1][05/06~05/07][07:30~09:15][][]", At(5, 6, 7, 29), false},
      {"[-1:-1][05/06~05/07][07:30~09:15][][]", At(5, 6, 23, 0), true},
      {"[-1:-1][05/06~05/07][07:30~09:15][][]", At(5, 7, 3, 0), true},
      {"[-1:-1][05/06~05/07][07:30~09:15][][]", At(5, 7, 9, 15), true},
      {"[-1:-1][05/06~05/07][07:30~09:15][][]", At(5, 7, 9, 16), false},
  };
  // TimeTestsPass works on calendar fields converted beforehand, so each case states the local
  // month, day and time directly.
  for (const Case& c : cases)
    EXPECT_EQ(TimeTestsPass(Parsed(c.condition), c.at), c.match)
        << c.condition << " at " << c.at.month + 1 << "/" << c.at.day << " " << c.at.hour << ":" << c.at.minute;
  SearchCondition sunday = ClearedCondition();
  sunday.weekdays = 1;
  // Weekday bit 0 stands for weekday 0. A bitmask of 1 passes an entry on weekday 0 and fails one
  // on weekday 1.
  EXPECT_TRUE(TimeTestsPass(sunday, At(5, 5, 0, 0, 0)));
  EXPECT_FALSE(TimeTestsPass(sunday, At(5, 6, 0, 0, 1)));
  // The same fields with the day link off: separate day range 10-20 in every month of the span.
  SearchCondition separate = Parsed("[-1:-1][03/10~04/20][][][]");
  // With dayLink 0, the dates become days 10 to 20 in each month from March to April. March 31
  // therefore fails, although it lies inside the linked span.
  separate.dayLink = 0;
  EXPECT_FALSE(TimeTestsPass(separate, At(3, 31, 0, 0)));
  EXPECT_TRUE(TimeTestsPass(separate, At(4, 15, 0, 0)));
}

TEST(SearchConditionTest, EventAndFilterTests) {
  // The condition asks for motion 1 and input 2 closed. anyOf is left as parsed here and cleared
  // in the copy.
  const SearchCondition anyOf = Parsed("[-1:-1][][][M1][cD2]");
  SearchCondition allOf = anyOf;
  allOf.anyOf = 0;
  struct Case {
    uint32_t events;
    bool any, all;
  } const cases[] = {
      {0x01000000, true, true},   // motion 1, input 2 closed
      {0x01000002, false, false}, // input 2 open
      {0x00000000, false, false}, // no motion
      {0x03000000, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EventsPass(anyOf, c.events), c.any) << std::hex << c.events;
    EXPECT_EQ(EventsPass(allOf, c.events), c.all) << std::hex << c.events;
  }
  const SearchCondition who = Parsed("[4:2][][][][]");
  // FiltersPass takes the server, camera and media of an entry, and it needs both the server and
  // the camera to match.
  EXPECT_TRUE(FiltersPass(who, 4, 2, 0));
  EXPECT_FALSE(FiltersPass(who, 4, 1, 0));
  EXPECT_FALSE(FiltersPass(who, 5, 2, 0));
  SearchCondition jpeg = ClearedCondition();
  jpeg.media = 0;
  // A media filter of 0 rejects an entry whose media is 1.
  EXPECT_FALSE(FiltersPass(jpeg, 4, 2, 1));
}

TEST(SearchConditionTest, RangeAndAbsoluteSpan) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // RangeCondition turns two absolute times into local dates and minutes. AbsoluteSpan turns them
  // back and moves the end to the last second of its minute, so 1715065680 becomes 1715065680 +
  // 59.
  const SearchCondition c = RangeCondition(1714979280, 1715065680);  // 2024-05-06 07:08 to 05-07 07:08
  EXPECT_EQ(ConditionText(c), "[-1:-1][05/06~05/07][07:08~07:08][][]");
  const auto span = AbsoluteSpan(c);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->first, 1714979280);
  EXPECT_EQ(span->second, 1715065680 + 59);
  // A daily window with no dates does not describe one absolute span.
  EXPECT_FALSE(AbsoluteSpan(Parsed("[-1:-1][][08:30~18:00][][]")));
}

TEST(LocalCalendarTest, SameFieldsAsTheCLibraryAcrossDaylightSavingChanges) {
  for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "UTC"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    // One LocalCalendar serves every call for a zone, so its count of conversions shows how many
    // calls it answered from its stored span.
    LocalCalendar calendar;
    // Around the spring and autumn changes of 2024 in both hemispheres, every 7 seconds.
    for (int64_t start : {1711846800 - 7200, 1730005200 - 7200, 1712415600 - 7200, 1728144000 - 7200}) {
      for (int64_t t = start; t < start + 4 * 3600; t += 7) {
        std::tm tm{};
        const std::time_t tt = static_cast<std::time_t>(t);
        localtime_r(&tt, &tm);
        const CalendarFields f = calendar.Fields(t);
        ASSERT_EQ((std::array{f.month, f.day, f.hour, f.minute, f.weekday}),
                  (std::array{tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_wday}))
            << zone << " at " << t;
      }
    }
    EXPECT_LT(calendar.conversions(), 200) << zone;  // per span, not per entry
  }
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

}  // namespace
}  // namespace qv::player
