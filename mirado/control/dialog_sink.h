// Where the control's own dialogs go (the PTZ pad, the mask dialog, the root login, the Disk
// Manager, the settings sheets and the Condition dialog). A dialog is a loop on the control's
// thread: the control sends what the dialog shows (its model, JSON text) and blocks until the
// face answers with the user's action and the dialog's values; it carries the action out
// (message boxes go to the UiSink meanwhile) and sends the model again, until an action ends
// the dialog. The face draws each dialog from its kind and model; it keeps the dialog on the
// screen between an answer and the next model, and removes it on CloseDialog.
//
// Every implementation is thread-safe; AskDialog blocks until answered.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::control {

struct DialogRequest {
  std::string kind;   // "ptz", "mask", "root", "disk", "server", "camera", "condition"
  std::string title;  // the dialog's title, also its accessible name
  std::string model;  // a JSON object: what the dialog shows
};

struct DialogAnswer {
  bool dismissed = false;  // closed without an action (Escape, the page went away)
  std::string action;      // "ok", "cancel", "press", "enable" ...
  std::map<std::string, std::string> values;  // the dialog's fields, as texts

  // The value of `key`, "" when absent.
  const std::string& Value(const std::string& key) const;
  // A check box or radio value: "1" or "true".
  bool Flag(const std::string& key) const;
};

class DialogSink {
 public:
  virtual ~DialogSink() = default;
  // Shows or updates the dialog of `request.kind` and waits for the user's action; nullopt when
  // no face can answer (the dialog counts as cancelled).
  virtual std::optional<DialogAnswer> AskDialog(const DialogRequest& request) = 0;
  // The dialog of `kind` has ended: the face removes it.
  virtual void CloseDialog(std::string_view kind) = 0;
};

}  // namespace qv::control
