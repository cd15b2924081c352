/*
 * Lays out the 20-byte index entry and the 24-byte play item as little-endian bytes, one field at
 * a time, and builds them from a frame header or from a raw entry. MakeIndexEntry fills an entry
 * from a FrameHeaderView when a record is written. PlayItemFromIndex turns a stored entry straight
 * into a play item without decoding it as an IndexEntry first.
 */
#include "common/index_entry.h"

#include <cstring>

#include "common/byte_order.h"

namespace qv {

IndexEntryBytes EncodeIndexEntry(const IndexEntry& e) {
  IndexEntryBytes b{};
  // Entry layout: server index at 0, camera at 2, write time at 4, eight event bytes at 8, record
  // offset at 16.
  StoreU16LE(b.data() + 0, e.serverIndex);
  StoreU16LE(b.data() + 2, e.camera);
  StoreU32LE(b.data() + 4, e.writeTime);
  std::memcpy(b.data() + 8, e.events.data(), e.events.size());
  StoreU32LE(b.data() + 16, e.offset);
  return b;
}

IndexEntry DecodeIndexEntry(const uint8_t* p) {
  IndexEntry e;
  e.serverIndex = LoadU16LE(p + 0);
  e.camera = LoadU16LE(p + 2);
  e.writeTime = LoadU32LE(p + 4);
  std::memcpy(e.events.data(), p + 8, e.events.size());
  e.offset = LoadU32LE(p + 16);
  return e;
}

// Returns nullopt when Fits refuses this size, offset and entry length; otherwise it decodes in
// place.
std::optional<IndexEntry> DecodeIndexEntry(std::span<const uint8_t> bytes, std::size_t offset) {
  if (!Fits(bytes.size(), offset, kIndexEntrySize)) return std::nullopt;
  return DecodeIndexEntry(bytes.data() + offset);
}

IndexEntry MakeIndexEntry(const FrameHeaderView& header, uint32_t now, uint32_t offset) {
  IndexEntry e;
  e.serverIndex = header.ServerIndex();
  e.camera = header.Camera();
  e.writeTime = now;
  // Header bytes 40 to 47 are copied raw: inputs at [0], the carried pair at [1] and [2], motion
  // at [3], and the four carried bytes at [4] to [7].
  std::memcpy(e.events.data(), header.data() + frame_offset::kInputs, e.events.size());
  e.offset = offset;
  return e;
}

PlayItemBytes EncodePlayItem(const PlayItem& i) {
  PlayItemBytes b{};
  // Signed fields are stored by their two's-complement bits, so a key of -1 is written as FF FF
  // and decodes back to -1.
  StoreU16LE(b.data() + 0, static_cast<uint16_t>(i.key));
  b[2] = i.camera;
  b[3] = i.mediaType;
  StoreU32LE(b.data() + 4, static_cast<uint32_t>(i.time));
  StoreU32LE(b.data() + 8, i.events);
  StoreU32LE(b.data() + 12, static_cast<uint32_t>(i.carried12));
  StoreU32LE(b.data() + 16, i.fileId);
  StoreU32LE(b.data() + 20, static_cast<uint32_t>(i.offset));
  return b;
}

PlayItem DecodePlayItem(const uint8_t* p) {
  PlayItem i;
  i.key = static_cast<int16_t>(LoadU16LE(p + 0));
  i.camera = p[2];
  i.mediaType = p[3];
  i.time = static_cast<int32_t>(LoadU32LE(p + 4));
  i.events = LoadU32LE(p + 8);
  i.carried12 = static_cast<int32_t>(LoadU32LE(p + 12));
  i.fileId = LoadU32LE(p + 16);
  i.offset = static_cast<int32_t>(LoadU32LE(p + 20));
  return i;
}

std::optional<PlayItem> DecodePlayItem(std::span<const uint8_t> bytes, std::size_t offset) {
  if (!Fits(bytes.size(), offset, kPlayItemSize)) return std::nullopt;
  return DecodePlayItem(bytes.data() + offset);
}

// The camera word is split into bytes. A camera value of 3 is stored as 03 00, which gives camera
// 3 and mediaType 0 (kMediaJpeg). The entry's write time becomes the item's time, and event bytes
// 4 to 7 become carried12.
PlayItem PlayItemFromIndex(const uint8_t* entry, uint32_t fileId) {
  PlayItem i;
  i.key = static_cast<int16_t>(LoadU16LE(entry + 0));
  i.camera = entry[2];
  i.mediaType = entry[3];
  i.time = static_cast<int32_t>(LoadU32LE(entry + 4));
  i.events = LoadU32LE(entry + 8);
  i.carried12 = static_cast<int32_t>(LoadU32LE(entry + 12));
  i.fileId = fileId;
  i.offset = static_cast<int32_t>(LoadU32LE(entry + 16));
  return i;
}

}  // namespace qv
