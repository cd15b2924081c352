/*
 * Each Script call pushes onto a per-kind deque under mutex_. Each UiSink override pops the front
 * answer (or falls back to the default), appends the question and its answer to calls_, and
 * notifies changed_, which WaitForCalls waits on. Popping and recording happen under one lock, so
 * the order of calls_ matches the order in which scripted answers were used.
 */
#include "common/platform/recording_ui_sink.h"

namespace qv::platform {

void RecordingUiSink::ScriptMessageAnswer(int answer) {
  std::lock_guard lock(mutex_);
  messageAnswers_.push_back(answer);
}

void RecordingUiSink::ScriptLogin(std::optional<LoginAnswer> answer) {
  std::lock_guard lock(mutex_);
  loginAnswers_.push_back(std::move(answer));
}

void RecordingUiSink::ScriptStreamKey(std::optional<StreamKeyAnswer> answer) {
  std::lock_guard lock(mutex_);
  keyAnswers_.push_back(std::move(answer));
}

void RecordingUiSink::ScriptSaveAs(std::optional<std::string> answer) {
  std::lock_guard lock(mutex_);
  saveAsAnswers_.push_back(std::move(answer));
}

std::vector<UiCall> RecordingUiSink::Calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can inspect it without holding the lock.
  return calls_;
}

std::vector<std::string> RecordingUiSink::MessageTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const UiCall& call : calls_) {
    // Only MessageCall entries contribute; the other kinds of call are skipped.
    if (const auto* message = std::get_if<MessageCall>(&call)) texts.push_back(message->text);
  }
  return texts;
}

bool RecordingUiSink::WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is rechecked on every wakeup; calls already made before the wait count at once.
  return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

// Takes the next scripted answer; an empty queue dismisses. Called with the mutex held.
template <class T>
std::optional<T> RecordingUiSink::Next(std::deque<std::optional<T>>& queue) {
  // An empty queue and a scripted nullopt give the same answer, a dismissal.
  if (queue.empty()) return std::nullopt;
  std::optional<T> answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

// Called with the mutex held.
void RecordingUiSink::Record(UiCall call) {
  calls_.push_back(std::move(call));
  // Every recorded call wakes WaitForCalls waiters, which then recheck the count.
  changed_.notify_all();
}

int RecordingUiSink::ShowMessage(std::string_view text, std::string_view caption, unsigned style) {
  std::lock_guard lock(mutex_);
  // Message answers are plain ints, not optionals, so a queued answer always replaces the style's
  // default.
  int answer = DefaultAnswer(style);
  if (!messageAnswers_.empty()) {
    answer = messageAnswers_.front();
    messageAnswers_.pop_front();
  }
  Record(MessageCall{std::string(text), std::string(caption), style, answer});
  return answer;
}

std::optional<LoginAnswer> RecordingUiSink::AskLogin(const LoginRequest& request) {
  std::lock_guard lock(mutex_);
  auto answer = Next(loginAnswers_);
  Record(LoginCall{request, answer});
  return answer;
}

std::optional<StreamKeyAnswer> RecordingUiSink::AskStreamKey(const StreamKeyRequest& request) {
  std::lock_guard lock(mutex_);
  auto answer = Next(keyAnswers_);
  Record(StreamKeyCall{request, answer});
  return answer;
}

std::optional<std::string> RecordingUiSink::AskSaveAs(const SaveAsRequest& request) {
  std::lock_guard lock(mutex_);
  auto answer = Next(saveAsAnswers_);
  Record(SaveAsCall{request, answer});
  return answer;
}

}  // namespace qv::platform
