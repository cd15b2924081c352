// The framework's binary archive format of the stored configuration files of both deliverables
// (the control's ".dcf" and ".wscf", the player's "player.cfg", the local recording manager's
// "QvCommon.bin"): little-endian integers; strings as a length and their bytes (the length is
// one byte when below 255, else 0xFF and a 16-bit length when below 0xFFFE, else 0xFF, 0xFFFF
// and a 32-bit length); objects written as a class reference followed by the object's data.
// The first reference to a class is the tag 0xFFFF, a 16-bit schema, a 16-bit name length and
// the ASCII name; later ones are 0x8000 | the class's index. Classes and objects share one
// running index that starts at 1; a missing object is the 16-bit value 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qv {

inline constexpr uint16_t kNullTag = 0x0000;
inline constexpr uint16_t kNewClassTag = 0xFFFF;
inline constexpr uint16_t kClassTag = 0x8000;
inline constexpr uint16_t kBigObjectTag = 0x7FFF;
inline constexpr uint32_t kBigClassTag = 0x80000000;

// Builds an archive in memory. Not thread-safe.
class ArchiveWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  // `size` bytes: the text, then NUL padding (the text is cut to size - 1).
  void FixedText(std::string_view text, std::size_t size);
  // A length-prefixed string (the length forms above).
  void String(std::string_view text);
  void Bytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  // The class reference of a new object (its data follows); counts the object.
  void BeginObject(std::string_view className, uint16_t schema);
  void NullObject() { U16(kNullTag); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  std::map<std::string, uint32_t, std::less<>> classes_;
  uint32_t nextIndex_ = 1;
};

// Reads an archive that came from outside: every read checks that its bytes are there; the
// first failure is kept (with the offset) and every later read fails too. Not thread-safe.
class ArchiveReader {
 public:
  explicit ArchiveReader(std::span<const uint8_t> bytes) : b_(bytes) {}
  bool U8(uint8_t& v);
  bool U16(uint16_t& v);
  bool U32(uint32_t& v);
  bool I32(int32_t& v);
  bool U64(uint64_t& v);
  bool FixedText(std::string& text, std::size_t size);  // up to the first NUL
  // A length-prefixed string; a length beyond what is left fails before anything is allocated,
  // and so does the marker of a wide-character string (never written here).
  bool String(std::string& text);
  bool Bytes(std::span<uint8_t> out);
  bool Skip(std::size_t n);
  // Reads a class reference and checks that it names `className` with `schema`. A null object,
  // a reference to an earlier object, an unknown class or another schema fail.
  bool BeginObject(std::string_view className, uint16_t schema);
  // A count that must be at most `max` and fit `minBytesEach` bytes per item in what is left.
  bool Count(uint32_t& n, uint32_t max, std::size_t minBytesEach, const char* what);
  bool Fail(std::string what);

  bool failed() const { return failed_; }
  std::size_t remaining() const { return failed_ ? 0 : b_.size() - pos_; }
  // "<what> at byte <offset>" of the first failure.
  const std::string& error() const { return error_; }

 private:
  bool Need(std::size_t n, const char* what);

  std::span<const uint8_t> b_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  std::string error_;
  std::vector<std::pair<std::string, uint16_t>> classes_;  // by index order of appearance
  std::map<uint32_t, std::size_t> classIndex_;             // archive index -> classes_
  uint32_t nextIndex_ = 1;
};

}  // namespace qv
