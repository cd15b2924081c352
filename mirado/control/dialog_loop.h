// Pieces the dialogs share: one dialog's round trips with the sink, the answer's values as
// numbers, and the condition lists of the sheets (Add, Edit, Remove). Control thread.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/ui_sink.h"
#include "mirado/control/dialog_sink.h"
#include "mirado/record/condition.h"

namespace qv::control {

class CControlDialogs;

// One open dialog: Show sends the model and returns the user's action; the face removes the
// dialog when the loop object goes.
class DialogLoop {
 public:
  DialogLoop(DialogSink* sink, std::string kind, std::string title)
      : sink_(sink), kind_(std::move(kind)), title_(std::move(title)) {}
  ~DialogLoop() {
    if (sink_ && shown_) sink_->CloseDialog(kind_);
  }
  DialogLoop(const DialogLoop&) = delete;
  DialogLoop& operator=(const DialogLoop&) = delete;

  // The action, or nullopt when the dialog was dismissed or no face answers (a cancel).
  std::optional<DialogAnswer> Show(const nlohmann::json& model);

 private:
  DialogSink* sink_;
  std::string kind_;
  std::string title_;
  bool shown_ = false;
};

// An answer's value as a whole number; nullopt when it is not one.
std::optional<int> NumberValue(const DialogAnswer& a, const std::string& key);

// The text of a sheet's field as typed, kept while the sheet is open.
void TakeText(const DialogAnswer& a, const std::string& key, std::string& text);

// Checks a numeric field's `text` against `range` ("Warn" on refusal); a refused text becomes the
// lower bound. False when refused; `out` gets the value taken.
bool CheckText(std::string& text, int lo, int hi, platform::UiSink& ui, int& out);

// The descriptions of a condition list, for a model.
nlohmann::json Descriptions(const std::vector<record::CQvCondition>& list);

// "add", "edit" and "remove" on `list` (values "index"): the Condition dialog or the delete
// question. True when the list changed.
bool EditConditionList(CControlDialogs& dialogs, const DialogAnswer& a, std::vector<record::CQvCondition>& list,
                       platform::UiSink& ui);

}  // namespace qv::control
