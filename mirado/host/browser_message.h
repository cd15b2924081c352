// The messages a page sends to the control host over its WebSocket, parsed and validated before
// anything acts on them. A page is outside input: every size, count, number range and name is
// checked here, so the rest of the host only sees well-formed requests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::host {

// Limits of one browser message.
inline constexpr std::size_t kMaxMessageBytes = 32 * 1024;
inline constexpr std::size_t kMaxParams = 80;
inline constexpr std::size_t kMaxParamNameBytes = 64;
inline constexpr std::size_t kMaxTextBytes = 2048;  // param values, urls, argument texts, answers
inline constexpr std::size_t kMaxArgs = 4;
inline constexpr std::size_t kMaxDialogValues = 64;  // fields of one dialog answer
inline constexpr std::size_t kMaxValueNameBytes = 32;
inline constexpr int kMaxNesting = 6;
inline constexpr int kMaxFrameSide = 8192;  // pixels of the element

// Creates the page's control: the page address and the <param> tags in document order.
struct CreateMessage {
  std::string pageUrl;
  std::vector<std::pair<std::string, std::string>> params;
  int width = 0;
  int height = 0;
};

// A scripting argument: the methods take 16-bit numbers and texts.
using BrowserArg = std::variant<int, std::string>;

// A scripting method call by name; the host answers with a result of the same id.
struct CallMessage {
  int64_t id = 0;
  std::string method;
  std::vector<BrowserArg> args;
};

// The answer to a message box or dialog the host asked for (id of that question).
struct AnswerMessage {
  int64_t id = 0;
  bool dismissed = false;  // dialog closed without an answer
  int button = 0;          // message boxes: the answer code of the chosen button
  std::string user, password, key, path;  // dialogs: what was typed
  bool flag = false;                      // "remember" / "save" choice of a dialog
  std::string action;                     // the control's own dialogs: the user's action
  std::map<std::string, std::string> values;  // and the dialog's fields as texts
};

// The pictures of one or more cameras were painted: each may send its next one.
struct AckMessage {
  unsigned cameras = 0;  // bit n-1 for camera n (1-6); never 0
};

// A toolbar button or context-menu command (a command id of the control).
struct CommandMessage {
  int command = 0;
  int camera = 0;  // 0: server toolbar or context menu; 1-6: that camera window's toolbar
};

// A choice in one of the server toolbar's drop-down lists.
struct SelectMessage {
  std::string list;  // "rate" or "dwell"
  int index = 0;
};

struct ClickMessage {
  int camera = 0;  // 1-6
  bool dbl = false;
};

struct ResizeMessage {
  int width = 0;
  int height = 0;
};

using BrowserMessage = std::variant<CreateMessage, CallMessage, AnswerMessage, AckMessage, CommandMessage,
                                    SelectMessage, ClickMessage, ResizeMessage>;

// The methods a page may call on the control, in dispatch order, then "AboutBox".
const std::vector<std::string_view>& ScriptingMethods();

// Parses one text message. On failure returns nullopt and sets `error` to a short reason
// ("too large", "not JSON", "unknown type" ...). Pure function, any thread.
std::optional<BrowserMessage> ParseBrowserMessage(std::string_view text, std::string& error);

}  // namespace qv::host
