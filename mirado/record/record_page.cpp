/*
 * Serves the "Record Condition" page with three independent helpers. SpeedEntryText builds the
 * label of each speed list entry. CheckNumberField parses a decimal field and checks its range.
 * RemoveCondition deletes a list entry once the user confirms. Only RemoveCondition uses the UI
 * sink.
 */
#include "mirado/record/record_page.h"

#include <cstdio>

namespace qv::record {

int SpeedEntryCount(bool ntsc) { return ntsc ? 30 : 25; }

std::string SpeedEntryText(int n, bool ntsc) {
  const int base = ntsc ? 30 : 25;
  char text[48];
  // Example with NTSC (base 30): n = 14 gives 30 > 15, so the label is "2.00 (frame/sec)". n = 29
  // gives 30 > 30, which is false, so the label is "1.00 (sec/frame)".
  if (base > n + 1)
    std::snprintf(text, sizeof text, "%.2f (frame/sec)", static_cast<double>(base) / (n + 1));
  else
    std::snprintf(text, sizeof text, "%.2f (sec/frame)", static_cast<double>(n + 1) / base);
  return text;
}

Result<int> CheckNumberField(std::string_view text, int lo, int hi) {
  // Nine digits at most keeps the value at or below 999999999, so the accumulation below cannot
  // overflow int. Empty text and a sign character are both rejected as "must use integer".
  if (text.empty() || text.size() > 9) return MakeError(-1, std::string(kMsgMustBeInteger));
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return MakeError(-1, std::string(kMsgMustBeInteger));
    value = value * 10 + (c - '0');
  }
  if (value < lo || value > hi) {
    char range[64];
    std::snprintf(range, sizeof range, "This value range is from %d to %d", lo, hi);
    return MakeError(-1, range);
  }
  return value;
}

bool RemoveCondition(std::vector<CQvCondition>& list, std::size_t index, platform::UiSink& ui) {
  // The bounds check comes before the description is read, so an index past the end never touches
  // the list.
  if (index >= list.size()) {
    ui.ShowMessage(kMsgConditionNotFound, "Delete Condition", platform::kMbOk | platform::kMbIconWarning);
    return false;
  }
  const std::string question = "Condition(" + std::string(list[index].Description()) + ") will be deleted. Is OK?";
  if (ui.ShowMessage(question, "Delete Condition", platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes)
    return false;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

}  // namespace qv::record
