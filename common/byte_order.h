// Byte order helpers. The frame header and the relay protocol are big-endian; recording
// indexes, play items and the recording-server protocol are little-endian. Every checked
// read or write takes the whole buffer and an offset and refuses to touch bytes outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qv {

// Unchecked loads and stores: for code that has already checked the length.
inline uint16_t LoadU16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadU32BE(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint64_t LoadU64BE(const uint8_t* p) {
  return (uint64_t{LoadU32BE(p)} << 32) | LoadU32BE(p + 4);
}
inline uint16_t LoadU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32LE(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint64_t LoadU64LE(const uint8_t* p) {
  return LoadU32LE(p) | (uint64_t{LoadU32LE(p + 4)} << 32);
}
inline void StoreU16BE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void StoreU32BE(uint8_t* p, uint32_t v) {
  StoreU16BE(p, static_cast<uint16_t>(v >> 16));
  StoreU16BE(p + 2, static_cast<uint16_t>(v));
}
inline void StoreU64BE(uint8_t* p, uint64_t v) {
  StoreU32BE(p, static_cast<uint32_t>(v >> 32));
  StoreU32BE(p + 4, static_cast<uint32_t>(v));
}
inline void StoreU16LE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32LE(uint8_t* p, uint32_t v) {
  StoreU16LE(p, static_cast<uint16_t>(v));
  StoreU16LE(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void StoreU64LE(uint8_t* p, uint64_t v) {
  StoreU32LE(p, static_cast<uint32_t>(v));
  StoreU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}

// True when [offset, offset + width) lies inside a buffer of `size` bytes (no overflow).
constexpr bool Fits(std::size_t size, std::size_t offset, std::size_t width) {
  return offset <= size && width <= size - offset;
}

// Checked reads: std::nullopt when the field does not lie inside `bytes`.
inline std::optional<uint8_t> ReadU8(std::span<const uint8_t> b, std::size_t off) {
  if (!Fits(b.size(), off, 1)) return std::nullopt;
  return b[off];
}
#define QV_CHECKED_READ(Name, Type, Width)                                              \
  inline std::optional<Type> Read##Name(std::span<const uint8_t> b, std::size_t off) { \
    if (!Fits(b.size(), off, Width)) return std::nullopt;                               \
    return Load##Name(b.data() + off);                                                  \
  }
QV_CHECKED_READ(U16BE, uint16_t, 2)
QV_CHECKED_READ(U32BE, uint32_t, 4)
QV_CHECKED_READ(U64BE, uint64_t, 8)
QV_CHECKED_READ(U16LE, uint16_t, 2)
QV_CHECKED_READ(U32LE, uint32_t, 4)
QV_CHECKED_READ(U64LE, uint64_t, 8)
#undef QV_CHECKED_READ

// Checked writes: false, with nothing written, when the field does not fit.
inline bool WriteU8(std::span<uint8_t> b, std::size_t off, uint8_t v) {
  if (!Fits(b.size(), off, 1)) return false;
  b[off] = v;
  return true;
}
#define QV_CHECKED_WRITE(Name, Type, Width)                                          \
  inline bool Write##Name(std::span<uint8_t> b, std::size_t off, Type v) {           \
    if (!Fits(b.size(), off, Width)) return false;                                    \
    Store##Name(b.data() + off, v);                                                   \
    return true;                                                                      \
  }
QV_CHECKED_WRITE(U16BE, uint16_t, 2)
QV_CHECKED_WRITE(U32BE, uint32_t, 4)
QV_CHECKED_WRITE(U64BE, uint64_t, 8)
QV_CHECKED_WRITE(U16LE, uint16_t, 2)
QV_CHECKED_WRITE(U32LE, uint32_t, 4)
QV_CHECKED_WRITE(U64LE, uint64_t, 8)
#undef QV_CHECKED_WRITE

}  // namespace qv
