/*
 * Maps message box style bits to button answers and gives the headless sink its behaviour. Each
 * message box is logged at a level chosen by its icon and answered with its default button. Every
 * dialog is logged and dismissed with nullopt.
 */
#include "common/platform/ui_sink.h"

namespace qv::platform {
namespace {

std::string_view AnswerName(int answer) {
  switch (answer) {
    case kIdOk: return "OK";
    case kIdCancel: return "Cancel";
    case kIdAbort: return "Abort";
    case kIdRetry: return "Retry";
    case kIdIgnore: return "Ignore";
    case kIdYes: return "Yes";
    case kIdNo: return "No";
    // Any other number, such as 0, is named "?" in the log line.
    default: return "?";
  }
}

LogLevel LevelOf(unsigned style) {
  // Only the error and warning icons raise the level; question, information or no icon log as
  // information.
  switch (style & kMbIconMask) {
    case kMbIconError: return LogLevel::Error;
    case kMbIconWarning: return LogLevel::Warning;
    default: return LogLevel::Info;
  }
}

}  // namespace

std::vector<int> ButtonAnswers(unsigned style) {
  switch (style & kMbButtonsMask) {
    case kMbOkCancel: return {kIdOk, kIdCancel};
    case kMbAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case kMbYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo: return {kIdYes, kIdNo};
    case kMbRetryCancel: return {kIdRetry, kIdCancel};
    default: return {kIdOk};
  }
}

int DefaultAnswer(unsigned style) {
  const std::vector<int> answers = ButtonAnswers(style);
  // The default-button bits shifted down give a zero-based index, so kMbDefButton2 (0x100) gives
  // 1. With kMbYesNo | kMbDefButton2 the answers are {Yes, No} and index 1 gives kIdNo. With kMbOk
  // | kMbDefButton3 the index 2 lies beyond the single button, so the answer is kIdOk.
  // ButtonAnswers never returns an empty list, so front() always has an element.
  const size_t chosen = (style & kMbDefButtonMask) >> 8;
  return chosen < answers.size() ? answers[chosen] : answers.front();
}

HeadlessUiSink::HeadlessUiSink(Logger logger) : logger_(std::move(logger)) {}

int HeadlessUiSink::ShowMessage(std::string_view text, std::string_view caption, unsigned style) {
  const int answer = DefaultAnswer(style);
  logger_.Log(LevelOf(style), "message box \"" + std::string(caption) + "\": " + std::string(text) +
                                  " [answered " + std::string(AnswerName(answer)) + "]");
  return answer;
}

std::optional<LoginAnswer> HeadlessUiSink::AskLogin(const LoginRequest& request) {
  // The server's name is shown when set, else its address.
  logger_.Warning("login dialog \"" + request.caption + "\" for " +
                  (request.serverName.empty() ? request.address : request.serverName) +
                  " dismissed: no one at the screen");
  return std::nullopt;
}

std::optional<StreamKeyAnswer> HeadlessUiSink::AskStreamKey(const StreamKeyRequest& request) {
  logger_.Warning("stream key dialog for " + request.serverName + " dismissed: no one at the screen");
  return std::nullopt;
}

std::optional<std::string> HeadlessUiSink::AskSaveAs(const SaveAsRequest& request) {
  logger_.Warning("save dialog \"" + request.caption + "\" dismissed: no one at the screen");
  return std::nullopt;
}

}  // namespace qv::platform
