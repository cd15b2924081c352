// Checks a recording pair as a reader will meet it: every index entry must point inside the data
// file at a whole record (a valid header whose total length fits) of the entry's camera. Used to
// report on what was recorded and to verify stores after a crash; the bytes may come from any
// file, so every offset and length is checked before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qv::record {

inline constexpr std::size_t kMaxStoredRecord = 102400;  // what the player accepts

struct RecordingCheck {
  std::size_t entries = 0;       // whole 20-byte entries
  std::size_t partialBytes = 0;  // index bytes after the last whole entry
  std::size_t goodRecords = 0;   // entries that point to a whole record
  bool chained = true;           // each offset is the previous offset plus its record's length
  std::string firstProblem;      // empty when every entry is good
};

// Pure function.
RecordingCheck CheckRecording(std::span<const uint8_t> index, std::span<const uint8_t> data);

}  // namespace qv::record
