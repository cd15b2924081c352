// A UiSink for tests: records every question and answers from scripted queues, one queue per
// kind of question; when a queue is empty the answer is the default (the default button for
// messages, dismissal for dialogs). Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

#include "common/platform/ui_sink.h"

namespace qv::platform {

struct MessageCall {
  std::string text;
  std::string caption;
  unsigned style = 0;
  int answer = 0;
};

struct LoginCall {
  LoginRequest request;
  std::optional<LoginAnswer> answer;
};

struct StreamKeyCall {
  StreamKeyRequest request;
  std::optional<StreamKeyAnswer> answer;
};

struct SaveAsCall {
  SaveAsRequest request;
  std::optional<std::string> answer;
};

using UiCall = std::variant<MessageCall, LoginCall, StreamKeyCall, SaveAsCall>;

class RecordingUiSink final : public UiSink {
 public:
  // Queue the answer of the next question of that kind (nullopt: dismissed).
  void ScriptMessageAnswer(int answer);
  void ScriptLogin(std::optional<LoginAnswer> answer);
  void ScriptStreamKey(std::optional<StreamKeyAnswer> answer);
  void ScriptSaveAs(std::optional<std::string> answer);

  // A copy of the calls so far, in the order they were made.
  std::vector<UiCall> Calls() const;

  // The texts of the message boxes so far, in order.
  std::vector<std::string> MessageTexts() const;

  // Waits until at least `count` calls were made; false when `timeout` passed first.
  bool WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const;

  int ShowMessage(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<LoginAnswer> AskLogin(const LoginRequest& request) override;
  std::optional<StreamKeyAnswer> AskStreamKey(const StreamKeyRequest& request) override;
  std::optional<std::string> AskSaveAs(const SaveAsRequest& request) override;

 private:
  template <class T>
  static std::optional<T> Next(std::deque<std::optional<T>>& queue);
  void Record(UiCall call);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<int> messageAnswers_;
  std::deque<std::optional<LoginAnswer>> loginAnswers_;
  std::deque<std::optional<StreamKeyAnswer>> keyAnswers_;
  std::deque<std::optional<std::string>> saveAsAnswers_;
  std::vector<UiCall> calls_;
};

}  // namespace qv::platform
