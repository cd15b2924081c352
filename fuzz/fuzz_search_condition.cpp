// fuzz-libs: player_search
// Search conditions as the player reads them from outside: the text form typed on a command
// line, and 232-byte records followed by index entries to match (as a recording server's
// request or a damaged file would give them). A parsed text must print back to itself, a
// record must survive a decode and encode, and matching must never read outside an entry.
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "player/search/condition_matcher.h"
#include "player/search/search_condition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace np = qv::player;
  const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 300));
  if (auto parsed = np::ParseConditionText(text)) {
    const std::string printed = np::ConditionText(*parsed);
    auto again = np::ParseConditionText(printed);
    if (!again || np::ConditionText(*again) != printed) __builtin_trap();
  }
  if (size < np::kConditionRecordSize) return 0;
  const auto record = std::span<const uint8_t, np::kConditionRecordSize>(data, np::kConditionRecordSize);
  const np::SearchCondition c = np::DecodeCondition(record);
  if (np::DecodeCondition(np::EncodeCondition(c)) != c) __builtin_trap();
  np::ConditionMatcher matcher({c, np::ClearedCondition()});
  (void)np::AbsoluteSpan(c);
  (void)np::ConditionText(c);
  for (size_t at = np::kConditionRecordSize; at + 20 <= size; at += 20) {
    uint8_t entry[20];
    std::memcpy(entry, data + at, 20);
    (void)matcher.Matches(entry);
  }
  return 0;
}
