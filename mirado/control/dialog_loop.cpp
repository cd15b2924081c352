/*
 * Carries out the helpers the dialogs share. Show hands the serialized model to the sink and turns
 * a dismissal or a missing face into nullopt. The DialogAnswer accessors read the string map, and
 * NumberValue, TakeText and CheckText turn field texts into values. EditConditionList runs add,
 * edit and remove on a condition list through the Condition dialog. Callers loop on Show until an
 * action ends the dialog; the loop object's destructor then closes it.
 */
#include "mirado/control/dialog_loop.h"

#include <charconv>

#include "mirado/control/dialogs.h"
#include "mirado/device/page_fields.h"
#include "mirado/record/record_page.h"
#include "mirado/record/session_settings.h"

namespace qv::control {

const std::string& DialogAnswer::Value(const std::string& key) const {
  // A static empty string lets an absent key return a reference that outlives the call.
  static const std::string kNone;
  const auto it = values.find(key);
  return it == values.end() ? kNone : it->second;
}

bool DialogAnswer::Flag(const std::string& key) const {
  const std::string& v = Value(key);
  // Any other text is false, including the "" of an absent key and texts such as "yes" or "TRUE".
  return v == "1" || v == "true";
}

std::optional<DialogAnswer> DialogLoop::Show(const nlohmann::json& model) {
  if (!sink_) return std::nullopt;
  // This is set before asking, so the destructor closes the dialog even when this ask returns
  // nullopt.
  shown_ = true;
  // The replace handler substitutes invalid UTF-8 in strings instead of letting dump throw.
  auto answer = sink_->AskDialog({kind_, title_, model.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
  if (!answer || answer->dismissed) return std::nullopt;
  return answer;
}

std::optional<int> NumberValue(const DialogAnswer& a, const std::string& key) {
  const std::string& v = a.Value(key);
  int n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole text must be one number. "12" gives 12, while "12a", " 12", "+12", "" and values
  // outside int give nullopt.
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

void TakeText(const DialogAnswer& a, const std::string& key, std::string& text) {
  // An absent key leaves the text as it was; a present empty value overwrites it with "".
  if (a.values.count(key)) text = a.Value(key);
}

bool CheckText(std::string& text, int lo, int hi, platform::UiSink& ui, int& out) {
  const device::FieldValue v = device::CheckField(text, {lo, hi}, ui);
  out = v.value;
  // A refused field shows the value CheckField returned in the next round.
  if (!v.ok) text = std::to_string(v.value);
  return v.ok;
}

nlohmann::json Descriptions(const std::vector<record::CQvCondition>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : list) out.push_back(std::string(c.Description()));
  return out;
}

bool EditConditionList(CControlDialogs& dialogs, const DialogAnswer& a, std::vector<record::CQvCondition>& list,
                       platform::UiSink& ui) {
  const auto index = NumberValue(a, "index");
  if (a.action == "add") {
    // A full list opens no dialog.
    if (list.size() >= record::kMaxConditions) return false;
    auto added = dialogs.Condition(record::CQvCondition{});
    if (!added) return false;
    list.push_back(*added);
    return true;
  }
  if (a.action == "edit") {
    // The index must name an existing entry; a missing or non-numeric index gives false without a
    // dialog.
    if (!index || *index < 0 || static_cast<std::size_t>(*index) >= list.size()) return false;
    auto edited = dialogs.Condition(list[static_cast<std::size_t>(*index)]);
    if (!edited) return false;
    list[static_cast<std::size_t>(*index)] = *edited;
    return true;
  }
  if (a.action == "remove")
    return record::RemoveCondition(list, index && *index >= 0 ? static_cast<std::size_t>(*index) : list.size(), ui);
  return false;
}

}  // namespace qv::control
