// The record page's speed list texts and its numeric field checks.
#include <gtest/gtest.h>

#include "common/platform/recording_ui_sink.h"
#include "mirado/record/record_page.h"

namespace qv::record {
namespace {

// Entry 0 is the fastest rate, and the last index of each list (29 of the 30 NTSC entries, 24 of
// the 25 others) switches the unit text from frames per second to seconds per frame. The NTSC
// cases agree with 30 divided by n+1: n=1 gives 15.00, and n=28 gives 30/29, about 1.03.
TEST(RecordPage, SpeedListTexts) {
  struct Case {
    int n;
    bool ntsc;
    const char* text;
  };
  const Case cases[] = {{0, true, "30.00 (frame/sec)"}, {1, true, "15.00 (frame/sec)"}, {28, true, "1.03 (frame/sec)"},
                        {29, true, "1.00 (sec/frame)"},  {0, false, "25.00 (frame/sec)"}, {24, false, "1.00 (sec/frame)"}};
  // Streaming c.n names the failing entry, since the loop would otherwise report every case on the
  // same line.
  for (const Case& c : cases) EXPECT_EQ(SpeedEntryText(c.n, c.ntsc), c.text) << c.n;
  EXPECT_EQ(SpeedEntryCount(true), 30);
  EXPECT_EQ(SpeedEntryCount(false), 25);
}

// Only a plain non-negative decimal from 0 to 5 is accepted. A number above 5 gets the range
// message. Letters, an empty field, a minus sign, or a value too large for an int all get the
// integer message instead.
TEST(RecordPage, AlarmFrameFields) {
  struct Case {
    const char* text;
    int value;  // -1: refused
    const char* message;
  };
  const Case cases[] = {{"0", 0, ""},  {"5", 5, ""}, {"6", -1, "This value range is from 0 to 5"},
                        {"2a", -1, "You must use integer."}, {"", -1, "You must use integer."},
                        {"-1", -1, "You must use integer."}, {"99999999999", -1, "You must use integer."}};
  for (const Case& c : cases) {
    const auto r = CheckAlarmFrames(c.text);
    // No valid count is negative, so -1 in the table marks a case that must be refused.
    if (c.value >= 0) {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(*r, c.value);
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error().message, c.message);
    }
  }
}

// RemoveCondition asks before deleting. A No answer keeps the list and returns false, and Yes
// deletes. Calling it again with index 1 on the now one-entry list finds nothing: it shows a
// different message, asks nothing and returns false.
TEST(RecordPage, RemovingAConditionAsksFirst) {
  std::vector<CQvCondition> list(2);
  list[0].SetDescription("[Always]");
  list[1].SetDescription("Night");
  platform::RecordingUiSink ui;
  // The scripted answer is what the sink returns when the next question is put, so the first call
  // sees No.
  ui.ScriptMessageAnswer(platform::kIdNo);
  EXPECT_FALSE(RemoveCondition(list, 1, ui));
  ui.ScriptMessageAnswer(platform::kIdYes);
  EXPECT_TRUE(RemoveCondition(list, 1, ui));
  EXPECT_FALSE(RemoveCondition(list, 1, ui));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Description(), "[Always]");
  // The question text is recorded on both the refused and the accepted removal, followed by the
  // not-found message of the third call.
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Condition(Night) will be deleted. Is OK?",
                                                         "Condition(Night) will be deleted. Is OK?",
                                                         "Can't Find your condition in list"}));
}

}  // namespace
}  // namespace qv::record
