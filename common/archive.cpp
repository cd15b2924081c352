/*
 * Writes and reads the framework's archive byte form. ArchiveWriter appends little-endian values,
 * length-prefixed strings and class references to a growing byte vector. ArchiveReader walks a
 * borrowed span with a cursor: Need checks every read first, and Fail keeps the first error, after
 * which every read returns false. Both sides keep one running index from 1. Each new class and
 * each object takes the next number, so the reader must call BeginObject in the writer's order for
 * a later 0x8000 | index reference to resolve.
 */
#include "common/archive.h"

#include <algorithm>

#include "common/byte_order.h"

namespace qv {

void ArchiveWriter::U16(uint16_t v) {
  uint8_t b[2];
  StoreU16LE(b, v);
  bytes_.insert(bytes_.end(), b, b + 2);
}

void ArchiveWriter::U32(uint32_t v) {
  uint8_t b[4];
  StoreU32LE(b, v);
  bytes_.insert(bytes_.end(), b, b + 4);
}

void ArchiveWriter::U64(uint64_t v) {
  uint8_t b[8];
  StoreU64LE(b, v);
  bytes_.insert(bytes_.end(), b, b + 8);
}

void ArchiveWriter::FixedText(std::string_view text, std::size_t size) {
  if (size == 0) return;
  // One byte is always kept for a NUL, so a non-empty field always ends in one. For example
  // "abcdef" with size 4 writes "abc" and one 0, and "ab" with size 4 writes "ab" and two 0s.
  const std::size_t n = std::min(text.size(), size - 1);
  bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  bytes_.insert(bytes_.end(), size - n, 0);
}

void ArchiveWriter::String(std::string_view s) {
  const std::size_t n = s.size();
  // The 16-bit form stops below 0xFFFE because the reader takes 0xFFFE as the wide-character
  // marker and 0xFFFF as the escape to 32 bits. A length of 254 is one byte, 255 becomes FF FF 00,
  // and 0xFFFE takes the 32-bit form.
  if (n < 0xFF) {
    U8(static_cast<uint8_t>(n));
  } else if (n < 0xFFFE) {
    U8(0xFF);
    U16(static_cast<uint16_t>(n));
  } else {
    U8(0xFF);
    U16(0xFFFF);
    U32(static_cast<uint32_t>(n));
  }
  bytes_.insert(bytes_.end(), s.begin(), s.end());
}

void ArchiveWriter::BeginObject(std::string_view className, uint16_t schema) {
  const auto known = classes_.find(className);
  if (known != classes_.end()) {
    U16(static_cast<uint16_t>(kClassTag | known->second));
  } else {
    U16(kNewClassTag);
    U16(schema);
    U16(static_cast<uint16_t>(className.size()));
    bytes_.insert(bytes_.end(), className.begin(), className.end());
    // A new class takes the next index and the object then takes the one after it. The first
    // object of a class gets class 1 and object 2, and a second object of that class writes 0x8001
    // and becomes object 3.
    classes_.emplace(std::string(className), nextIndex_++);
  }
  ++nextIndex_;  // the object itself
}

// Always returns false, so that callers can write "return Fail(...)". The offset is wherever the
// cursor stood when the error was found.
bool ArchiveReader::Fail(std::string what) {
  if (!failed_) {
    failed_ = true;
    error_ = what + " at byte " + std::to_string(pos_);
  }
  return false;
}

bool ArchiveReader::Need(std::size_t n, const char* what) {
  if (failed_) return false;
  // Compared as size - pos_ so that pos_ + n cannot overflow. This holds because pos_ only moves
  // after a successful Need and so never passes the end.
  if (n > b_.size() - pos_) return Fail(std::string("truncated ") + what);
  return true;
}

bool ArchiveReader::U8(uint8_t& v) {
  if (!Need(1, "byte")) return false;
  v = b_[pos_++];
  return true;
}

bool ArchiveReader::U16(uint16_t& v) {
  if (!Need(2, "16-bit value")) return false;
  v = LoadU16LE(b_.data() + pos_);
  pos_ += 2;
  return true;
}

bool ArchiveReader::U32(uint32_t& v) {
  if (!Need(4, "32-bit value")) return false;
  v = LoadU32LE(b_.data() + pos_);
  pos_ += 4;
  return true;
}

bool ArchiveReader::I32(int32_t& v) {
  uint32_t u = 0;
  if (!U32(u)) return false;
  // Reinterprets the stored bit pattern as two's complement, so FF FF FF FF reads as -1.
  v = static_cast<int32_t>(u);
  return true;
}

bool ArchiveReader::U64(uint64_t& v) {
  if (!Need(8, "64-bit value")) return false;
  v = LoadU64LE(b_.data() + pos_);
  pos_ += 8;
  return true;
}

bool ArchiveReader::FixedText(std::string& text, std::size_t size) {
  if (!Need(size, "text")) return false;
  const auto* p = reinterpret_cast<const char*>(b_.data() + pos_);
  std::size_t n = 0;
  while (n < size && p[n] != '\0') ++n;
  text.assign(p, n);
  pos_ += size;
  return true;
}

bool ArchiveReader::String(std::string& text) {
  uint8_t shortLength = 0;
  if (!U8(shortLength)) return false;
  std::size_t n = shortLength;
  if (n == 0xFF) {
    uint16_t length16 = 0;
    if (!U16(length16)) return false;
    n = length16;
    // The 16-bit value 0xFFFE marks a wide-character string, which this reader refuses.
    if (n == 0xFFFE) return Fail("wide-character string");
    if (n == 0xFFFF) {
      uint32_t length32 = 0;
      if (!U32(length32)) return false;
      n = length32;
    }
  }
  // The length is checked against the bytes left before assign, so a forged 32-bit length fails
  // without allocating.
  if (!Need(n, "string")) return false;
  text.assign(reinterpret_cast<const char*>(b_.data() + pos_), n);
  pos_ += n;
  return true;
}

bool ArchiveReader::Skip(std::size_t n) {
  if (!Need(n, "bytes")) return false;
  pos_ += n;
  return true;
}

bool ArchiveReader::Bytes(std::span<uint8_t> out) {
  if (!Need(out.size(), "bytes")) return false;
  std::copy_n(b_.data() + pos_, out.size(), out.data());
  pos_ += out.size();
  return true;
}

bool ArchiveReader::BeginObject(std::string_view className, uint16_t schema) {
  uint16_t tag = 0;
  if (!U16(tag)) return false;
  uint32_t classRef = 0;
  bool isClassRef = false;
  // A null object cannot stand where a `className` object is required.
  if (tag == kNullTag) return Fail("missing " + std::string(className) + " object");
  if (tag == kNewClassTag) {
    uint16_t fileSchema = 0, length = 0;
    if (!U16(fileSchema) || !U16(length)) return false;
    // Name lengths run from 1 to 64, and any other length fails before the name is read.
    if (length == 0 || length > 64) return Fail("class name of length " + std::to_string(length));
    if (!Need(length, "class name")) return false;
    std::string name(reinterpret_cast<const char*>(b_.data() + pos_), length);
    pos_ += length;
    classes_.emplace_back(name, fileSchema);
    // Numbered exactly as the writer numbers it, so that later 0x8000 | index tags find it.
    classIndex_[nextIndex_++] = classes_.size() - 1;
    classRef = nextIndex_ - 1;
    isClassRef = true;
  } else if (tag == kBigObjectTag) {
    uint32_t big = 0;
    if (!U32(big)) return false;
    isClassRef = (big & kBigClassTag) != 0;
    classRef = big & ~kBigClassTag;
  } else {
    isClassRef = (tag & kClassTag) != 0;
    classRef = tag & ~kClassTag;
  }
  // Only class references are accepted, so a back-reference to an already read object fails here.
  if (!isClassRef) return Fail("reference to an earlier object where a " + std::string(className) + " belongs");
  const auto found = classIndex_.find(classRef);
  if (found == classIndex_.end()) return Fail("reference to unknown class index " + std::to_string(classRef));
  const auto& [name, fileSchema] = classes_[found->second];
  if (name != className) return Fail("unknown class \"" + name + "\" where a " + std::string(className) + " belongs");
  if (fileSchema != schema)
    return Fail("class " + name + " of schema " + std::to_string(fileSchema) + " (expected " + std::to_string(schema) + ")");
  // Counts the object so that the indices of later classes match the writer's.
  ++nextIndex_;  // the object
  return true;
}

bool ArchiveReader::Count(uint32_t& n, uint32_t max, std::size_t minBytesEach, const char* what) {
  if (!U32(n)) return false;
  if (n > max) return Fail(std::string(what) + " count " + std::to_string(n) + " above " + std::to_string(max));
  // Divides what is left instead of multiplying n, so nothing overflows. With 100 bytes left and 8
  // bytes each, 12 items pass and 13 fail; a minBytesEach of 0 skips this test.
  if (minBytesEach != 0 && n > remaining() / minBytesEach)
    return Fail(std::string(what) + " count " + std::to_string(n) + " larger than the file");
  return true;
}

}  // namespace qv
