// What the live stream client asks of the person at the screen: message boxes, the login
// dialog when a server refuses the stored login, and the stream key entry. The control host,
// headless runs and tests each provide one. Implementations are thread-safe; a call blocks
// until answered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::net {

struct LoginAnswer {
  std::string user;
  std::string password;
  bool remember = false;  // store it with the login settings
};

struct StreamKeyAnswer {
  std::string key;    // as typed; only its first 8 characters count
  bool save = false;  // store it with the login settings
};

class NetUi {
 public:
  virtual ~NetUi() = default;
  // A message box with an OK button.
  virtual void ShowMessage(std::string_view text) = 0;
  // The login dialog, prefilled with `user`; nullopt when dismissed.
  virtual std::optional<LoginAnswer> AskLogin(std::string_view serverAddress, std::string_view user) = 0;
  // The stream key dialog; nullopt when dismissed.
  virtual std::optional<StreamKeyAnswer> AskStreamKey(std::string_view serverName) = 0;
};

// Answers nothing: messages go to the log, dialogs count as dismissed.
class LoggingNetUi final : public NetUi {
 public:
  void ShowMessage(std::string_view text) override;
  std::optional<LoginAnswer> AskLogin(std::string_view serverAddress, std::string_view user) override;
  std::optional<StreamKeyAnswer> AskStreamKey(std::string_view serverName) override;
};

}  // namespace qv::net
