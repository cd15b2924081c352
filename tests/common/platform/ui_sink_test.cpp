/*
 * Checks the message-box style codes and answer ids, how a style maps to its buttons and default
 * answer, and the headless sink that answers every prompt without a user. The fixture routes the
 * log sink into a mutex-guarded list for the test's duration and clears it in TearDown, so each
 * prompt's log line can be checked by level, component and text.
 */
#include "common/platform/ui_sink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <tuple>

namespace qv::platform {
namespace {

// Each code is compared with a fixed number, so any renumbering fails here.
TEST(UiSinkTest, CodesKeepTheirNumbers) {
  EXPECT_EQ(kMbOk, 0u);
  EXPECT_EQ(kMbOkCancel, 1u);
  EXPECT_EQ(kMbYesNoCancel, 3u);
  EXPECT_EQ(kMbYesNo, 4u);
  EXPECT_EQ(kMbIconError, 0x10u);
  EXPECT_EQ(kMbIconInformation, 0x40u);
  EXPECT_EQ(kIdOk, 1);
  EXPECT_EQ(kIdCancel, 2);
  EXPECT_EQ(kIdYes, 6);
  EXPECT_EQ(kIdNo, 7);
}

TEST(UiSinkTest, ButtonsAndDefaultAnswers) {
  struct Case {
    unsigned style;
    std::vector<int> buttons;
    int defaultAnswer;
  };
  // Each style lists its buttons in order and the answer a caller gets without a user; icon bits
  // change neither.
  const Case cases[] = {
      {kMbOk, {kIdOk}, kIdOk},
      {kMbOk | kMbIconError, {kIdOk}, kIdOk},
      {kMbOkCancel, {kIdOk, kIdCancel}, kIdOk},
      {kMbOkCancel | kMbDefButton2 | kMbIconQuestion, {kIdOk, kIdCancel}, kIdCancel},
      {kMbYesNo, {kIdYes, kIdNo}, kIdYes},
      {kMbYesNo | kMbDefButton2, {kIdYes, kIdNo}, kIdNo},
      {kMbYesNo | kMbDefButton3, {kIdYes, kIdNo}, kIdYes},  // no third button: the first
      {kMbYesNoCancel | kMbDefButton3, {kIdYes, kIdNo, kIdCancel}, kIdCancel},
      {kMbAbortRetryIgnore | kMbDefButton2, {kIdAbort, kIdRetry, kIdIgnore}, kIdRetry},
      {kMbRetryCancel, {kIdRetry, kIdCancel}, kIdRetry},
      {0xE, {kIdOk}, kIdOk},  // unknown button set
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ButtonAnswers(c.style), c.buttons) << std::hex << c.style;
    EXPECT_EQ(DefaultAnswer(c.style), c.defaultAnswer) << std::hex << c.style;
  }
}

class HeadlessUiSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lines are appended under mutex_, so a sink called from another thread cannot race the
    // vector.
    SetLogSink([this](LogLevel level, std::string_view component, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(level, std::string(component), std::string(text));
    });
  }
  // An empty sink, so later tests do not call into this fixture after it is gone.
  void TearDown() override { SetLogSink({}); }

  std::mutex mutex_;
  std::vector<std::tuple<LogLevel, std::string, std::string>> lines_;
};

TEST_F(HeadlessUiSinkTest, MessagesAreLoggedAndGetTheDefault) {
  HeadlessUiSink sink(Logger("headless"));
  // The answer is the style's default: kMbYesNo with kMbDefButton2 gives kIdNo; the log level
  // follows the icon, error to Error, warning to Warning, information to Info.
  EXPECT_EQ(sink.ShowMessage("Authentication failed", "Mirado", kMbOk | kMbIconError), kIdOk);
  EXPECT_EQ(sink.ShowMessage("Delete?", "Disk", kMbYesNo | kMbDefButton2 | kMbIconWarning), kIdNo);
  EXPECT_EQ(sink.ShowMessage("Done", "Disk", kMbOkCancel | kMbIconInformation), kIdOk);
  ASSERT_EQ(lines_.size(), 3u);
  const std::tuple<LogLevel, std::string_view, std::string_view> expected[] = {
      {LogLevel::Error, "Authentication failed", "OK"},
      {LogLevel::Warning, "Delete?", "No"},
      {LogLevel::Info, "Done", "OK"},
  };
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto& [level, component, text] = lines_[i];
    EXPECT_EQ(level, std::get<0>(expected[i]));
    EXPECT_EQ(component, "headless");
    // The logged text must hold both the message and the name of the answer given.
    EXPECT_NE(text.find(std::get<1>(expected[i])), std::string::npos) << text;
    EXPECT_NE(text.find(std::get<2>(expected[i])), std::string::npos) << text;
  }
}

TEST_F(HeadlessUiSinkTest, DialogsAreDismissedAndLogged) {
  HeadlessUiSink sink;
  // Every dialog is refused with an empty result and logged once, naming the address or server it
  // asked about.
  EXPECT_FALSE(sink.AskLogin({.caption = "Login", .address = "10.0.0.5", .user = "root"}));
  EXPECT_FALSE(sink.AskStreamKey({.caption = "Key", .serverName = "Lobby"}));
  EXPECT_FALSE(sink.AskSaveAs({.caption = "Save", .defaultExtension = "jpg"}));
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_NE(std::get<2>(lines_[0]).find("10.0.0.5"), std::string::npos);
  EXPECT_NE(std::get<2>(lines_[1]).find("Lobby"), std::string::npos);
}

}  // namespace
}  // namespace qv::platform

