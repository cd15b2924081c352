// The UiSink of a control shown in a page: each message box or dialog goes to the page as a
// question with an id, and the asking thread (the control's) waits until the page answers it.
// Once the page is gone every question, waiting or new, gets the default answer at once, so a
// control being destroyed never hangs on a browser that left.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "common/platform/ui_sink.h"
#include "mirado/control/dialog_sink.h"
#include "mirado/host/browser_message.h"
#include "mirado/host/outbox.h"

namespace qv::host {

class BrowserUiSink final : public platform::UiSink, public control::DialogSink {
 public:
  explicit BrowserUiSink(std::shared_ptr<Outbox> outbox);

  // Delivers the page's answer to the question it names; false when no such question waits
  // (already answered, or never asked). Any thread.
  bool Answer(const AnswerMessage& answer);
  // The page is gone: wakes every waiting question with its default and answers later ones at
  // once. Idempotent. Any thread.
  void Close();

  int ShowMessage(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<platform::LoginAnswer> AskLogin(const platform::LoginRequest& request) override;
  std::optional<platform::StreamKeyAnswer> AskStreamKey(const platform::StreamKeyRequest& request) override;
  std::optional<std::string> AskSaveAs(const platform::SaveAsRequest& request) override;
  std::optional<control::DialogAnswer> AskDialog(const control::DialogRequest& request) override;
  void CloseDialog(std::string_view kind) override;

 private:
  struct Pending {
    std::optional<AnswerMessage> answer;
  };
  // Sends the question made by `make(id)` and waits; nullopt when the page is gone.
  template <class Make>
  std::optional<AnswerMessage> Ask(Make make);

  std::shared_ptr<Outbox> outbox_;
  platform::HeadlessUiSink fallback_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::map<int64_t, Pending*> pending_;
  int64_t nextId_ = 1;
  bool closed_ = false;
};

}  // namespace qv::host
