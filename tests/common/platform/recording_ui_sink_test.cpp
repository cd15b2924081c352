/*
 * Tests RecordingUiSink, which answers dialogs from scripted queues, one per kind of dialog, and
 * records each call with its request and answer. When a message queue is empty the answer falls
 * back to a default. When any other queue is empty the dialog counts as dismissed. Calls returns
 * the log in call order, and WaitForCalls waits until a number of calls has been recorded.
 */
#include "common/platform/recording_ui_sink.h"

#include <gtest/gtest.h>

#include <thread>

namespace qv::platform {
namespace {

TEST(RecordingUiSinkTest, ScriptedAnswersThenDefaults) {
  RecordingUiSink sink;
  sink.ScriptMessageAnswer(kIdCancel);
  sink.ScriptLogin(LoginAnswer{.user = "admin", .password = "secret", .remember = true});
  sink.ScriptLogin(std::nullopt);
  sink.ScriptStreamKey(StreamKeyAnswer{.key = "ABCDEFGH", .save = true});
  sink.ScriptSaveAs("/tmp/snap.jpg");

  EXPECT_EQ(sink.ShowMessage("first", "c", kMbOkCancel), kIdCancel);
  // The message queue is empty here, so the answer follows the default button of the style:
  // kMbDefButton2 on a Yes/No box gives No.
  EXPECT_EQ(sink.ShowMessage("second", "c", kMbYesNo | kMbDefButton2), kIdNo);  // default
  auto login = sink.AskLogin({.caption = "Login", .user = "root"});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user, "admin");
  EXPECT_EQ(login->password, "secret");
  EXPECT_TRUE(login->remember);
  EXPECT_FALSE(sink.AskLogin({}));  // scripted dismissal
  EXPECT_FALSE(sink.AskLogin({}));  // queue empty: dismissed
  EXPECT_EQ(sink.AskStreamKey({})->key, "ABCDEFGH");
  EXPECT_FALSE(sink.AskStreamKey({}));
  EXPECT_EQ(sink.AskSaveAs({.defaultExtension = "jpg"}), "/tmp/snap.jpg");
  EXPECT_FALSE(sink.AskSaveAs({}));

  const std::vector<UiCall> calls = sink.Calls();
  // Two messages, three logins, two stream keys and two save-as calls make nine, so index 7 is the
  // first save-as.
  ASSERT_EQ(calls.size(), 9u);
  const auto& first = std::get<MessageCall>(calls[0]);
  EXPECT_EQ(first.text, "first");
  EXPECT_EQ(first.style, kMbOkCancel);
  EXPECT_EQ(first.answer, kIdCancel);
  EXPECT_EQ(std::get<MessageCall>(calls[1]).answer, kIdNo);
  EXPECT_EQ(std::get<LoginCall>(calls[2]).request.user, "root");
  EXPECT_EQ(std::get<LoginCall>(calls[2]).answer->user, "admin");
  EXPECT_EQ(std::get<SaveAsCall>(calls[7]).request.defaultExtension, "jpg");
  EXPECT_EQ(sink.MessageTexts(), (std::vector<std::string>{"first", "second"}));
}

TEST(RecordingUiSinkTest, CallsFromManyThreadsAreAllRecorded) {
  RecordingUiSink sink;
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  // Only half of the 200 calls get a scripted No; the rest fall back to Yes, the default of a
  // Yes/No box without a default-button flag.
  for (int i = 0; i < kThreads * kEach / 2; ++i) sink.ScriptMessageAnswer(kIdNo);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&sink] {
      for (int i = 0; i < kEach; ++i) sink.ShowMessage("m", "c", kMbYesNo);
    });
  }
  // Returns true once all 200 calls are recorded, before the threads are joined.
  EXPECT_TRUE(sink.WaitForCalls(kThreads * kEach, std::chrono::seconds(30)));
  for (auto& thread : threads) thread.join();
  int no = 0;
  int yes = 0;
  for (const UiCall& call : sink.Calls()) {
    const int answer = std::get<MessageCall>(call).answer;
    no += answer == kIdNo;
    yes += answer == kIdYes;
  }
  EXPECT_EQ(no, kThreads * kEach / 2);  // each scripted answer used exactly once
  EXPECT_EQ(yes, kThreads * kEach / 2);
  // More calls than were ever made cannot be reached, so the short wait returns false.
  EXPECT_FALSE(sink.WaitForCalls(kThreads * kEach + 1, std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace qv::platform
