// Where the logic asks the person at the screen: message boxes and the few input dialogs of the
// live-view control and the player. The control host forwards them to the browser, the Qt player
// shows real dialogs, headless runs log them and take the default, tests record them.
//
// Every implementation is thread-safe: any thread may ask, and the call blocks until answered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"

namespace qv::platform {

// Message box style: one button set, optionally or-ed with one icon and one default button.
// The numbers are the ones the message texts and their callers were written against.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbAbortRetryIgnore = 0x2;
inline constexpr unsigned kMbYesNoCancel = 0x3;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbRetryCancel = 0x5;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr unsigned kMbDefButton1 = 0x000;
inline constexpr unsigned kMbDefButton2 = 0x100;
inline constexpr unsigned kMbDefButton3 = 0x200;
inline constexpr unsigned kMbButtonsMask = 0x00F;
inline constexpr unsigned kMbIconMask = 0x0F0;
inline constexpr unsigned kMbDefButtonMask = 0xF00;

// Message box answers: the button that closed it.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The answers of the buttons of a style, left to right ({kIdYes, kIdNo} for kMbYesNo). An
// unknown button set counts as kMbOk. Pure function.
std::vector<int> ButtonAnswers(unsigned style);

// The answer of the style's default button (the first unless kMbDefButton2/3 names another that
// exists). Pure function.
int DefaultAnswer(unsigned style);

// Login: the control asks for user and password when the server refuses them; the player's
// recording-server login also lets the user edit the server's name, address and port.
struct LoginRequest {
  std::string caption;
  bool editServer = false;  // show and return name, address and port
  std::string serverName;
  std::string address;
  int port = 0;
  std::string user;      // prefilled
  std::string password;  // prefilled
  bool offerRemember = false;  // show the "remember this login" choice
};

struct LoginAnswer {
  std::string serverName;  // as edited; the request's values when editServer is false
  std::string address;
  int port = 0;
  std::string user;
  std::string password;
  bool remember = false;
};

// Stream key entry: asked when the key of the live pictures does not match the stored one.
struct StreamKeyRequest {
  std::string caption;
  std::string serverName;
};

struct StreamKeyAnswer {
  std::string key;    // as typed; the caller checks its length
  bool save = false;  // store it with the login settings
};

// Choosing a file name to save to.
struct SaveAsRequest {
  std::string caption;
  std::string defaultExtension;  // "jpg": added when the name has none
  std::string filter;            // "JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg||"
  std::string initialFolder;     // native path; empty: the implementation's choice
  std::string initialName;
  bool overwritePrompt = true;   // ask before choosing an existing file
};

class UiSink {
 public:
  virtual ~UiSink() = default;

  // Shows `text` with `caption` and the style's buttons and icon; returns the answer (kIdOk ...).
  virtual int ShowMessage(std::string_view text, std::string_view caption, unsigned style) = 0;

  // nullopt when the dialog was dismissed.
  virtual std::optional<LoginAnswer> AskLogin(const LoginRequest& request) = 0;
  virtual std::optional<StreamKeyAnswer> AskStreamKey(const StreamKeyRequest& request) = 0;

  // The chosen native path; nullopt when cancelled.
  virtual std::optional<std::string> AskSaveAs(const SaveAsRequest& request) = 0;
};

// For runs without a screen: each message goes to the log (errors as errors, warnings as
// warnings, the rest as information) and gets the default answer; dialogs are logged and
// dismissed.
class HeadlessUiSink final : public UiSink {
 public:
  explicit HeadlessUiSink(Logger logger = Logger("ui"));

  int ShowMessage(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<LoginAnswer> AskLogin(const LoginRequest& request) override;
  std::optional<StreamKeyAnswer> AskStreamKey(const StreamKeyRequest& request) override;
  std::optional<std::string> AskSaveAs(const SaveAsRequest& request) override;

 private:
  Logger logger_;
};

}  // namespace qv::platform
