/*
 * Implements the player archive format. The writer appends little-endian 32-bit integers and
 * length-prefixed strings to a vector. The reader consumes the same encoding from a span. Every
 * read goes through Need, which sets a failure flag that stays set and makes every later read
 * return nullopt.
 */
#include "player/app/archive.h"

#include "common/byte_order.h"

namespace qv::player {

// A signed value is stored as its 32-bit two's-complement pattern; the reader's Int32 casts it
// back.
void ArchiveWriter::Int32(int32_t v) { UInt32(static_cast<uint32_t>(v)); }

void ArchiveWriter::UInt32(uint32_t v) {
  uint8_t b[4];
  StoreU32LE(b, v);
  bytes_.insert(bytes_.end(), b, b + 4);
}

void ArchiveWriter::String(std::string_view s) {
  const std::size_t n = s.size();
  // Examples: length 10 gives the single byte 0A. Length 300 gives FF 2C 01. Length 70000 gives FF
  // FF FF 70 11 01 00. Length 255 must use the three-byte form, because 0xFF alone is the marker.
  // Length 0xFFFE must use the seven-byte form, because that value marks a wide string.
  if (n < 0xFF) {
    bytes_.push_back(static_cast<uint8_t>(n));
  } else if (n < 0xFFFE) {
    uint8_t b[3] = {0xFF};
    StoreU16LE(b + 1, static_cast<uint16_t>(n));
    bytes_.insert(bytes_.end(), b, b + 3);
  } else {
    uint8_t b[7] = {0xFF, 0xFF, 0xFF};
    StoreU32LE(b + 3, static_cast<uint32_t>(n));
    bytes_.insert(bytes_.end(), b, b + 7);
  }
  bytes_.insert(bytes_.end(), s.begin(), s.end());
}

bool ArchiveReader::Need(std::size_t n) {
  // Fits is given the size, the position and n. Once failed_ is set, every later Need fails
  // without looking at the bytes.
  if (failed_ || !Fits(bytes_.size(), pos_, n)) failed_ = true;
  return !failed_;
}

std::optional<uint32_t> ArchiveReader::UInt32() {
  if (!Need(4)) return std::nullopt;
  const uint32_t v = LoadU32LE(bytes_.data() + pos_);
  pos_ += 4;
  return v;
}

std::optional<int32_t> ArchiveReader::Int32() {
  const auto v = UInt32();
  if (!v) return std::nullopt;
  return static_cast<int32_t>(*v);
}

std::optional<std::string> ArchiveReader::String() {
  if (!Need(1)) return std::nullopt;
  std::size_t n = bytes_[pos_++];
  if (n == 0xFF) {
    if (!Need(2)) return std::nullopt;
    n = LoadU16LE(bytes_.data() + pos_);
    pos_ += 2;
    // A 16-bit length of 0xFFFE is refused here, because the writer's branches never emit that
    // value.
    if (n == 0xFFFE) {  // the marker of a wide-character string, which we never write
      failed_ = true;
      return std::nullopt;
    }
    if (n == 0xFFFF) {
      if (!Need(4)) return std::nullopt;
      n = LoadU32LE(bytes_.data() + pos_);
      pos_ += 4;
    }
  }
  // The length is checked against the remaining bytes before the string is built. A huge 32-bit
  // length therefore fails without allocating.
  if (!Need(n)) return std::nullopt;
  std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
  pos_ += n;
  return s;
}

}  // namespace qv::player
