/*
 * Puts the control's blocking questions to the page and waits for the answers: message boxes,
 * logins, stream keys, save-as and control dialogs. Ask registers a Pending that lives on the
 * asking thread's stack under a fresh id. It sends the question through the outbox and sleeps on
 * answered_ until Answer fills it or Close ends every wait; an unanswered question is then
 * withdrawn with a cancel message. Each Ask* method turns the AnswerMessage into its own result,
 * and ShowMessage falls back to fallback_ when no answer comes.
 */
#include "mirado/host/browser_ui_sink.h"

#include <algorithm>
#include <filesystem>

#include "common/platform/qv_home.h"
#include "mirado/host/host_json.h"

namespace qv::host {

BrowserUiSink::BrowserUiSink(std::shared_ptr<Outbox> outbox)
    : outbox_(std::move(outbox)), fallback_(Logger("page")) {}

bool BrowserUiSink::Answer(const AnswerMessage& answer) {
  {
    std::lock_guard lock(mutex_);
    const auto it = pending_.find(answer.id);
    // Ids that are unknown, finished or never asked are refused, and so is a second answer to one
    // question, so the first answer wins.
    if (it == pending_.end() || it->second->answer) return false;
    it->second->answer = answer;
  }
  answered_.notify_all();
  return true;
}

void BrowserUiSink::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  answered_.notify_all();
}

template <class Make>
std::optional<AnswerMessage> BrowserUiSink::Ask(Make make) {
  Pending pending;
  std::unique_lock lock(mutex_);
  if (closed_) return std::nullopt;
  const int64_t id = nextId_++;
  // The map holds a pointer to this stack object; the entry is erased before Ask returns, so
  // Answer never writes to it afterwards.
  pending_[id] = &pending;
  // Sent while the lock is held, so the id is already registered when Answer looks it up.
  outbox_->SendText(make(id));
  answered_.wait(lock, [&] { return closed_ || pending.answer.has_value(); });
  pending_.erase(id);
  // Only a wait ended by Close gets here without an answer; the page is told to drop the question.
  if (!pending.answer) outbox_->SendText(CancelQuestionJson(id));
  return std::move(pending.answer);
}

int BrowserUiSink::ShowMessage(std::string_view text, std::string_view caption, unsigned style) {
  const auto answer = Ask([&](int64_t id) { return MessageBoxJson(id, text, caption, style); });
  if (!answer) return fallback_.ShowMessage(text, caption, style);
  // A button code the style does not offer is treated like a dismissal.
  const std::vector<int> allowed = platform::ButtonAnswers(style);
  // A dismissed box (Escape, the close box) answers as Windows does: Cancel when there is one.
  if (answer->dismissed || std::find(allowed.begin(), allowed.end(), answer->button) == allowed.end()) {
    const bool hasCancel = std::find(allowed.begin(), allowed.end(), platform::kIdCancel) != allowed.end();
    return hasCancel ? platform::kIdCancel : platform::DefaultAnswer(style);
  }
  return answer->button;
}

std::optional<platform::LoginAnswer> BrowserUiSink::AskLogin(const platform::LoginRequest& request) {
  const auto answer = Ask([&](int64_t id) { return LoginJson(id, request); });
  if (!answer || answer->dismissed) return std::nullopt;
  platform::LoginAnswer out;
  out.serverName = request.serverName;
  out.address = request.address;
  out.port = request.port;
  out.user = answer->user;
  out.password = answer->password;
  // The page's remember choice counts only when the request offered it; server, address and port
  // come from the request, not from the page.
  out.remember = request.offerRemember && answer->flag;
  return out;
}

std::optional<platform::StreamKeyAnswer> BrowserUiSink::AskStreamKey(const platform::StreamKeyRequest& request) {
  const auto answer = Ask([&](int64_t id) { return StreamKeyJson(id, request); });
  if (!answer || answer->dismissed) return std::nullopt;
  return platform::StreamKeyAnswer{answer->key, answer->flag};
}

std::optional<std::string> BrowserUiSink::AskSaveAs(const platform::SaveAsRequest& request) {
  const auto answer = Ask([&](int64_t id) { return SaveAsJson(id, request); });
  if (!answer || answer->dismissed || answer->path.empty()) return std::nullopt;
  std::string path = answer->path;
  // The page only names the file: it is saved in the folder the dialog offered, never where a
  // page chooses (a page must not write anywhere on the viewer's disk).
  const auto slash = path.find_last_of("/\\");
  // Keeps only the part after the last slash or backslash, so "..\\x.jpg" becomes "x.jpg".
  if (slash != std::string::npos) path = path.substr(slash + 1);
  if (path.empty() || path == "." || path == "..") return std::nullopt;
  // A name without a dot gets the default extension: "shot" with "jpg" becomes "shot.jpg".
  if (!request.defaultExtension.empty() && path.find('.') == std::string::npos) path += "." + request.defaultExtension;
  const std::filesystem::path folder =
      request.initialFolder.empty() ? platform::QvHome() / "Snapshots" : std::filesystem::path(request.initialFolder);
  std::error_code ec;
  // A failure to create the folder is recorded in ec and does not stop the path from being
  // returned.
  std::filesystem::create_directories(folder, ec);
  return (folder / path).string();
}

std::optional<control::DialogAnswer> BrowserUiSink::AskDialog(const control::DialogRequest& request) {
  const auto answer = Ask([&](int64_t id) { return DialogJson(id, request); });
  if (!answer) return std::nullopt;
  control::DialogAnswer out;
  // Unlike the other questions, a dismissed dialog is returned as an answer with dismissed set;
  // only a closed sink gives nullopt.
  out.dismissed = answer->dismissed;
  out.action = answer->action;
  out.values = answer->values;
  return out;
}

void BrowserUiSink::CloseDialog(std::string_view kind) {
  std::lock_guard lock(mutex_);
  // After Close, nothing more is sent.
  if (!closed_) outbox_->SendText(CloseDialogJson(kind));
}

}  // namespace qv::host
