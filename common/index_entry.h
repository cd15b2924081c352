// The 20-byte index entry of a recording (REC_nnnn.idx) and the 24-byte play-list item that
// search results, play lists and the recording server's replies are made of. Both are
// little-endian; they are encoded and decoded field by field, never cast.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/frame_record.h"

namespace qv {

inline constexpr std::size_t kIndexEntrySize = 20;
inline constexpr std::size_t kPlayItemSize = 24;

// Media types of an index entry (its byte 3) and of a play item.
inline constexpr uint8_t kMediaJpeg = 0;
inline constexpr uint8_t kMediaEvent = 1;

struct IndexEntry {
  uint16_t serverIndex = 0;       // frame header bytes 28-29
  uint16_t camera = 0;            // frame header bytes 30-31; high byte = media type 0
  uint32_t writeTime = 0;         // seconds since 1970 UTC, the recording computer's clock
  std::array<uint8_t, 8> events{};// frame header bytes 40-47: inputs at [0], motion at [3]
  uint32_t offset = 0;            // first byte of the record in the data file
  bool operator==(const IndexEntry&) const = default;
};
using IndexEntryBytes = std::array<uint8_t, kIndexEntrySize>;
static_assert(sizeof(IndexEntryBytes) == 20);

IndexEntryBytes EncodeIndexEntry(const IndexEntry& e);
IndexEntry DecodeIndexEntry(const uint8_t* bytes);  // 20 bytes guaranteed by the caller
std::optional<IndexEntry> DecodeIndexEntry(std::span<const uint8_t> bytes, std::size_t offset);

// The entry of a record about to be written at `offset`, stamped with `now`.
IndexEntry MakeIndexEntry(const FrameHeaderView& header, uint32_t now, uint32_t offset);

struct PlayItem {
  int16_t key = 0;        // index entry offset 0
  uint8_t camera = 0;     // index entry offset 2
  uint8_t mediaType = 0;  // index entry offset 3
  int32_t time = 0;       // seconds since 1970 UTC
  uint32_t events = 0;    // index entry offsets 8-11
  int32_t carried12 = 0;  // index entry offsets 12-15, carried unchanged
  uint32_t fileId = 0;    // recording file holding the record
  int32_t offset = 0;     // record offset in the data file (or in the ".fle" file for events)
  bool operator==(const PlayItem&) const = default;
};
using PlayItemBytes = std::array<uint8_t, kPlayItemSize>;
static_assert(sizeof(PlayItemBytes) == 24);

PlayItemBytes EncodePlayItem(const PlayItem& item);
PlayItem DecodePlayItem(const uint8_t* bytes);  // 24 bytes guaranteed by the caller
std::optional<PlayItem> DecodePlayItem(std::span<const uint8_t> bytes, std::size_t offset);

// The item for a raw 20-byte index entry of file `fileId`: entry bytes 0-15 become the first
// five fields, entry offset 16 the record offset.
PlayItem PlayItemFromIndex(const uint8_t* entry, uint32_t fileId);

}  // namespace qv
