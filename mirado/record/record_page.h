// The "Record Condition" page's own logic (its condition list uses condition.h): the texts of the
// "Maximum Recording Speed" list and the checks of the "Pre-Alarm:" and "Post-Alarm:" fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/ui_sink.h"
#include "common/result.h"
#include "mirado/record/condition.h"

namespace qv::record {

inline constexpr std::string_view kMsgMustBeInteger = "You must use integer.";
inline constexpr std::string_view kMsgConditionNotFound = "Can't Find your condition in list";

// Entries of the speed list: 30 for "NTSC" (base 30 frames per second), 25 otherwise.
int SpeedEntryCount(bool ntsc);
// Entry n: "%.2f (frame/sec)" of base / (n + 1) when base > n + 1, else "%.2f (sec/frame)" of
// (n + 1) / base. Pure function.
std::string SpeedEntryText(int n, bool ntsc);

// A numeric field: digits only ("You must use integer." otherwise) and within [lo, hi] ("This
// value range is from %d to %d" otherwise). The error's message is the text to show with the
// caption "Warn"; the field then goes back to `lo`. Pure function.
Result<int> CheckNumberField(std::string_view text, int lo, int hi);
// Pre-alarm and post-alarm frames: 0 to 5.
inline Result<int> CheckAlarmFrames(std::string_view text) { return CheckNumberField(text, 0, 5); }

// "Remove" on a condition list (record, relay or beep page): asks "Condition(<description>) will
// be deleted. Is OK?" (caption "Delete Condition") and removes the record at `index` when the
// answer is yes. An index that is not in the list shows "Can't Find your condition in list".
// True when a record was removed. UI thread.
bool RemoveCondition(std::vector<CQvCondition>& list, std::size_t index, platform::UiSink& ui);

}  // namespace qv::record
