/*
 * Validates a recording's index against its data bytes, one whole index entry at a time. Each
 * entry's offset must lie inside the data, and a frame record must parse from there within
 * kMaxStoredRecord bytes. The record's camera must also match the entry's camera. Only the first
 * problem's text is kept; every entry is still counted.
 */
#include "mirado/record/recording_check.h"

#include "common/frame_record.h"
#include "common/index_entry.h"

namespace qv::record {

RecordingCheck CheckRecording(std::span<const uint8_t> index, std::span<const uint8_t> data) {
  RecordingCheck c;
  c.entries = index.size() / kIndexEntrySize;
  c.partialBytes = index.size() % kIndexEntrySize;
  uint64_t expected = 0;
  auto problem = [&c](std::size_t i, const std::string& what) {
    if (c.firstProblem.empty()) c.firstProblem = "entry " + std::to_string(i) + ": " + what;
  };
  for (std::size_t i = 0; i < c.entries; ++i) {
    const IndexEntry e = DecodeIndexEntry(index.data() + i * kIndexEntrySize);
    // `expected` advances only after a good record, so the first entry must sit at offset 0. After
    // a bad entry, the next offset is compared with the end of the last good record.
    if (e.offset != expected) c.chained = false;
    if (e.offset >= data.size()) {
      problem(i, "offset " + std::to_string(e.offset) + " beyond the data file");
      continue;
    }
    // Example: with 1000 data bytes and offset 900, only 100 bytes are offered. A record whose
    // header claims more than that fails to parse here.
    const auto rest = data.subspan(e.offset, std::min(data.size() - e.offset, kMaxStoredRecord));
    const auto layout = ParseFrameRecord(rest);
    if (!layout) {
      problem(i, layout.error().message);
      continue;
    }
    if (FrameHeaderView(rest.data()).Camera() != e.camera) {
      problem(i, "camera of the record differs from the entry's");
      continue;
    }
    ++c.goodRecords;
    // The offset is widened to 64 bits before the length is added, so the sum cannot wrap.
    expected = uint64_t{e.offset} + layout->totalLength;
  }
  return c;
}

}  // namespace qv::record
