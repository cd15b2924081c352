/*
 * Tests BrowserUiSink, which turns blocking dialog calls (message boxes, login, stream key,
 * save-as) into JSON questions sent through an Outbox and returns only once Answer supplies a
 * reply for that question's id or Close ends it. PageOutbox plays the page: it records every text
 * message in send order, and WaitForText blocks until the n-th message exists. Each test runs the
 * dialog call on a std::async thread, because that call blocks. The test thread then reads the
 * question's id from the outbox and answers it.
 */
#include "mirado/host/browser_ui_sink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <future>
#include <mutex>

#include "common/platform/temp_home.h"
#include "host_test_support.h"

namespace qv::host {
namespace {

using nlohmann::json;

// Stands in for the page: keeps what was sent and lets the test wait for it.
class PageOutbox final : public Outbox {
 public:
  void SendText(std::string text) override {
    std::lock_guard lock(mutex_);
    // Each text is parsed as it arrives, so tests can read fields such as "id" directly; index n
    // is always the n-th text sent, counting questions and cancels alike.
    texts_.push_back(json::parse(text));
    // Wakes every WaitForText caller so each can recheck whether its index has arrived yet.
    changed_.notify_all();
  }
  void SendState(std::string) override {}
  void SendPicture(int, std::shared_ptr<PictureFrame>) override {}
  void Close() override {}
  // Runs the work at once and ignores the delay, so anything the sink schedules happens in the
  // calling thread before Dispatch returns.
  void Dispatch(std::function<void()> work, std::chrono::milliseconds) override { work(); }

  json WaitForText(std::size_t index) {
    std::unique_lock lock(mutex_);
    // There is no timeout: a sink that never sends the index-th text leaves the test waiting
    // forever.
    changed_.wait(lock, [&] { return texts_.size() > index; });
    return texts_[index];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<json> texts_;
};

class BrowserUiSinkTest : public ::testing::Test {
 protected:
  platform::test::TempHome home_;
  // page_ is declared before sink_, so it is already built when sink_ is constructed with it.
  std::shared_ptr<PageOutbox> page_ = std::make_shared<PageOutbox>();
  BrowserUiSink sink_{page_};
};

TEST_F(BrowserUiSinkTest, MessageBoxWaitsForThePagesAnswer) {
  // ShowMessage blocks until the page answers, so it runs on its own thread while the test thread
  // answers as the page would.
  auto answer = std::async(std::launch::async, [&] {
    return sink_.ShowMessage("Delete it?", "Delete Condition", platform::kMbYesNo | platform::kMbIconQuestion);
  });
  const json question = page_->WaitForText(0);
  EXPECT_EQ(question["type"], "message");
  EXPECT_EQ(question["text"], "Delete it?");
  EXPECT_EQ(question["icon"], "question");
  // Yes/No offers exactly two buttons.
  EXPECT_EQ(question["buttons"].size(), 2u);
  // An id the sink never issued is refused and leaves the real question open.
  EXPECT_FALSE(sink_.Answer({.id = question["id"].get<int64_t>() + 1, .button = platform::kIdNo}));  // no such question
  EXPECT_TRUE(sink_.Answer({.id = question["id"], .button = platform::kIdNo}));
  EXPECT_EQ(answer.get(), platform::kIdNo);
  // Once answered, the id is retired, so a second answer for it returns false.
  EXPECT_FALSE(sink_.Answer({.id = question["id"], .button = platform::kIdYes}));  // already answered
}

TEST_F(BrowserUiSinkTest, AnswersThatTheBoxDoesNotOfferBecomeItsDefault) {
  struct Case {
    unsigned style;
    AnswerMessage answer;
    int expected;
  };
  // Worked cases: an OK box answered with Yes gets OK, its only button; OK/Cancel dismissed gets
  // Cancel; Yes/No with the second button as default, dismissed, gets No; Retry is offered by
  // Retry/Cancel, so it is kept.
  const Case cases[] = {
      {platform::kMbOk, {.button = platform::kIdYes}, platform::kIdOk},
      {platform::kMbOkCancel, {.dismissed = true}, platform::kIdCancel},
      {platform::kMbYesNo | platform::kMbDefButton2, {.dismissed = true}, platform::kIdNo},
      {platform::kMbRetryCancel, {.button = platform::kIdRetry}, platform::kIdRetry},
  };
  std::size_t index = 0;
  for (const auto& c : cases) {
    // The outbox keeps every message, so the question for case n is text n.
    auto answer = std::async(std::launch::async, [&] { return sink_.ShowMessage("t", "c", c.style); });
    AnswerMessage a = c.answer;
    // The case's answer is copied so the id read from its question can be filled in.
    a.id = page_->WaitForText(index++)["id"];
    sink_.Answer(a);
    EXPECT_EQ(answer.get(), c.expected) << c.style;
  }
}

TEST_F(BrowserUiSinkTest, APageThatLeftGetsDefaultsAndNoMoreQuestions) {
  auto waiting = std::async(std::launch::async, [&] {
    return sink_.ShowMessage("Stop?", "", platform::kMbYesNo | platform::kMbDefButton2);
  });
  const json question = page_->WaitForText(0);
  // Closing while a question waits makes the blocked call return the box's default and sends the
  // page a "cancel" as its second text.
  sink_.Close();
  EXPECT_EQ(waiting.get(), platform::kIdNo);
  EXPECT_EQ(page_->WaitForText(1)["type"], "cancel");  // the page closes its dialog if it still can
  // After Close, nothing more is asked: a message box returns at once with OK, and a login returns
  // no value.
  EXPECT_EQ(sink_.ShowMessage("later", "", platform::kMbOkCancel), platform::kIdOk);
  EXPECT_FALSE(sink_.AskLogin({.caption = "Login"}));
}

TEST_F(BrowserUiSinkTest, DialogsCarryWhatWasTyped) {
  auto login = std::async(std::launch::async, [&] {
    return sink_.AskLogin({.caption = "Login", .serverName = "QvSim", .address = "10.0.0.5", .port = 80,
                           .offerRemember = false});
  });
  sink_.Answer({.id = page_->WaitForText(0)["id"], .user = "root", .password = "secret", .flag = true});
  const auto l = login.get();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->user, "root");
  EXPECT_EQ(l->password, "secret");
  // The address comes from the request, not from the answer, which carries only user, password and
  // flag.
  EXPECT_EQ(l->address, "10.0.0.5");
  EXPECT_FALSE(l->remember);  // not offered, so not taken

  auto key = std::async(std::launch::async, [&] { return sink_.AskStreamKey({.caption = "Key"}); });
  // A dismissed dialog returns an empty optional.
  sink_.Answer({.id = page_->WaitForText(1)["id"], .dismissed = true});
  EXPECT_FALSE(key.get());
}

TEST_F(BrowserUiSinkTest, SaveAsKeepsTheFileInTheOfferedFolder) {
  struct Case {
    const char* typed;
    const char* expected;  // in the offered folder; nullptr: cancelled
  };
  // Only the last path component is kept, so climbing out with ".." or a Windows path still lands
  // in the offered folder. A bare name gets the default extension ("cam1" becomes "cam1.jpg"), and
  // a name with its own extension keeps it. Input with no file name ("dir/", "..", "") cancels.
  const Case cases[] = {
      {"cam1", "cam1.jpg"},
      {"picture.jpeg", "picture.jpeg"},
      {"../../etc/passwd.jpg", "passwd.jpg"},
      {"C:\\Windows\\x.jpg", "x.jpg"},
      {"dir/", nullptr},
      {"..", nullptr},
      {"", nullptr},
  };
  const platform::test::TempFolder temp("qv-snap");
  const auto& folder = temp.path();
  std::size_t index = 0;
  for (const auto& c : cases) {
    auto saved = std::async(std::launch::async, [&] {
      return sink_.AskSaveAs({.caption = "Save As", .defaultExtension = "jpg", .initialFolder = folder.string()});
    });
    sink_.Answer({.id = page_->WaitForText(index++)["id"], .path = c.typed});
    const auto path = saved.get();
    if (!c.expected) {
      EXPECT_FALSE(path) << c.typed;
    } else {
      ASSERT_TRUE(path) << c.typed;
      // The result is the full path: the offered folder joined with the kept name.
      EXPECT_EQ(*path, (folder / c.expected).string());
    }
  }
}

}  // namespace
}  // namespace qv::host
