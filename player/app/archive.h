// The binary archive format of the player's stored documents ("player.cfg"): 32-bit
// little-endian integers, and strings as a length and their bytes. The length is one byte
// when below 255; else the byte 0xFF and a 16-bit length when below 0xFFFE; else 0xFF,
// 0xFFFF and a 32-bit length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::player {

// Appends fields to a byte vector. Not thread-safe; cheap.
class ArchiveWriter {
 public:
  void Int32(int32_t v);
  void UInt32(uint32_t v);
  void String(std::string_view s);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads fields from bytes that came from outside: every read checks that its bytes are there
// and a string's length against what is left, so a lying length fails instead of allocating.
// After the first failure every read fails.
class ArchiveReader {
 public:
  explicit ArchiveReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::optional<int32_t> Int32();
  std::optional<uint32_t> UInt32();
  std::optional<std::string> String();
  std::size_t remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }
  bool failed() const { return failed_; }

 private:
  bool Need(std::size_t n);

  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace qv::player
