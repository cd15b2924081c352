// The "Condition" dialog: a record shown as the dialog's fields and the fields taken back into it
// (record::EditCondition) with the mode buttons' choice.
#include <cstdio>

#include "mirado/control/dialog_loop.h"
#include "mirado/control/dialogs.h"
#include "mirado/control/main_frame.h"

namespace qv::control {
namespace {

using nlohmann::json;

// Two numbers of a stored record as the dialog shows them; wide, since a record read from a file
// may hold any value (a month shown as stored + 1 must not overflow).
std::string Pair(const char* format, long long a, long long b) {
  char text[48];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

json Bits(uint32_t mask, int count) {
  json out = json::array();
  for (int i = 0; i < count; ++i) out.push_back(((mask >> i) & 1) != 0);
  return out;
}

json ConditionModel(const record::CQvCondition& c) {
  const bool useTime = c.startHour >= 0;
  const bool useDate = c.startDay >= 0 && c.startMonth >= 0;
  const bool schedule = c.weekdays != 0 || useTime || useDate;
  const bool event = c.onMask != 0 || c.offMask != 0;
  const char* mode = schedule && event ? "both" : schedule ? "schedule" : event ? "event" : "always";
  return {{"description", std::string(c.Description())},
          {"mode", mode},
          {"useWeekdays", c.weekdays != 0},
          {"weekdays", Bits(c.weekdays, 7)},
          {"useTime", useTime},
          {"startTime", useTime ? Pair("%02lld:%02lld", c.startHour, std::max(0, c.startMinute)) : "00:00"},
          {"endTime", useTime ? Pair("%02lld:%02lld", c.endHour, std::max(0, c.endMinute)) : "23:59"},
          {"useDate", useDate},
          {"startDate", useDate ? Pair("%02lld/%02lld", c.startMonth + 1LL, c.startDay) : "01/01"},
          {"endDate", useDate ? Pair("%02lld/%02lld", c.endMonth + 1LL, c.endDay) : "12/31"},
          {"motion", Bits(c.onMask >> 24, 6)},
          {"open", Bits(c.onMask, 6)},
          {"closed", Bits(c.offMask, 6)}};
}

// The dialog's fields as the user left them.
json ModelOf(const DialogAnswer& a) {
  json m = {{"description", a.Value("description")}, {"mode", a.Value("mode")}};
  for (const char* key : {"useWeekdays", "useTime", "useDate"}) m[key] = a.Flag(key);
  for (const char* key : {"startTime", "endTime", "startDate", "endDate"}) m[key] = a.Value(key);
  m["weekdays"] = json::array();
  for (int d = 0; d < 7; ++d) m["weekdays"].push_back(a.Flag("wd" + std::to_string(d)));
  for (auto [key, prefix] : {std::pair{"motion", "m"}, {"open", "o"}, {"closed", "c"}}) {
    m[key] = json::array();
    for (int i = 1; i <= 6; ++i) m[key].push_back(a.Flag(prefix + std::to_string(i)));
  }
  return m;
}

// "HH:mm" or "MM/dd" into two numbers within their bounds; false when the text is not one.
bool TwoNumbers(const std::string& text, char separator, int loA, int hiA, int loB, int hiB, int& a, int& b) {
  char sep = 0;
  if (std::sscanf(text.c_str(), "%d%c%d", &a, &sep, &b) != 3 || sep != separator) return false;
  return a >= loA && a <= hiA && b >= loB && b <= hiB;
}

// The answer's fields as the dialog's form; nullopt (after a message) when a time or date is
// not one.
std::optional<record::ConditionForm> FormOf(const DialogAnswer& a, platform::UiSink& ui) {
  record::ConditionForm f;
  f.description = a.Value("description");
  const std::string& mode = a.Value("mode");
  const bool schedule = mode == "schedule" || mode == "both";
  const bool event = mode == "event" || mode == "both";
  f.useWeekdays = schedule && a.Flag("useWeekdays");
  f.useTime = schedule && a.Flag("useTime");
  f.useDate = schedule && a.Flag("useDate");
  for (int d = 0; d < 7; ++d) f.weekdays[static_cast<std::size_t>(d)] = a.Flag("wd" + std::to_string(d));
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i + 1);
    f.motionOn[static_cast<std::size_t>(i)] = event && a.Flag("m" + n);
    f.inputOpen[static_cast<std::size_t>(i)] = event && a.Flag("o" + n);
    f.inputClosed[static_cast<std::size_t>(i)] = event && a.Flag("c" + n) && !a.Flag("o" + n);
  }
  const bool times = !f.useTime || (TwoNumbers(a.Value("startTime"), ':', 0, 23, 0, 59, f.startHour, f.startMinute) &&
                                    TwoNumbers(a.Value("endTime"), ':', 0, 23, 0, 59, f.endHour, f.endMinute));
  const bool dates = !f.useDate || (TwoNumbers(a.Value("startDate"), '/', 1, 12, 1, 31, f.startMonth, f.startDay) &&
                                    TwoNumbers(a.Value("endDate"), '/', 1, 12, 1, 31, f.endMonth, f.endDay));
  if (!times || !dates) {
    ui.ShowMessage(times ? "Enter the dates as MM/dd, for example 01/31." : "Enter the times as HH:mm, for example 08:30.",
                   "Condition", platform::kMbOk | platform::kMbIconWarning);
    return std::nullopt;
  }
  return f;
}

}  // namespace

std::optional<record::CQvCondition> CControlDialogs::Condition(const record::CQvCondition& start) {
  record::CQvCondition c = start;
  DialogLoop dialog(frame_.dialogs(), "condition", std::string(kTitleCondition));
  json model = ConditionModel(c);
  for (;;) {
    const auto a = dialog.Show(model);
    if (!a || a->action == "cancel") return std::nullopt;
    if (a->action != "ok") continue;
    const auto form = FormOf(*a, frame_.ui());
    if (!form) {
      model = ModelOf(*a);  // the dialog comes back as the user left it
      continue;
    }
    record::EditCondition(c, *form);
    return c;
  }
}

}  // namespace qv::control
