/*
 * Converts the 60-byte frame header between raw bytes and a FrameHeader, reads single fields in
 * place through FrameHeaderView, and checks a whole record before its name blocks are walked.
 * Encode and decode mirror each other field by field with big-endian stores and loads at the
 * frame_offset positions. Together they cover all 60 bytes, so a decode followed by an encode
 * gives back the same header. ParseFrameRecord is the gate for the rest: FindNameBlock runs it
 * first and hands its layout to ForEachNameBlock, which then reads only between blocksBegin and
 * jpegBegin.
 */
#include "common/frame_record.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"

namespace qv {
namespace fo = frame_offset;

namespace {

// N comes from the array type, so the copy length always matches the field it fills.
template <std::size_t N>
void CopyOut(uint8_t* dst, const std::array<uint8_t, N>& src) {
  std::memcpy(dst, src.data(), N);
}
template <std::size_t N>
void CopyIn(std::array<uint8_t, N>& dst, const uint8_t* src) {
  std::memcpy(dst.data(), src, N);
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// The year is not judged. The other fields are unsigned, so only their upper bounds need checking.
bool CaptureTime::IsValid() const {
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays, which keeps month - 1 within 0..11.
  if (month < 1 || month > 12 || day < 1) return false;
  // For February 29: in 2023 days = 28 + 0, so the date fails; in 2024 days = 29, so it passes.
  const int days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= days && hour < 24 && minute < 60 && second < 60 && hundredths < 100;
}

std::array<uint8_t, kFrameHeaderSize> EncodeFrameHeader(const FrameHeader& h) {
  std::array<uint8_t, kFrameHeaderSize> b{};
  uint8_t* p = b.data();
  // The start-of-image bytes come from here rather than from the struct, so every encoded header
  // passes DecodeFrameHeader's marker check.
  p[0] = 0xFF;
  p[1] = 0xD8;
  StoreU16BE(p + fo::kMarker, h.marker);
  StoreU16BE(p + fo::kHeaderLength, h.headerLength);
  std::memcpy(p + fo::kSignature, h.signature.data(), h.signature.size());
  CopyOut(p + fo::kCarried15, h.carried15);
  p[fo::kZeroByte] = h.zeroByte;
  CopyOut(p + fo::kCarried20, h.carried20);
  StoreU16BE(p + fo::kDeviceCode, h.deviceCode);
  CopyOut(p + fo::kCarried26, h.carried26);
  StoreU16BE(p + fo::kServerIndex, h.serverIndex);
  StoreU16BE(p + fo::kCamera, h.camera);
  StoreU16BE(p + fo::kYear, h.time.year);
  p[fo::kMonth] = h.time.month;
  p[fo::kDay] = h.time.day;
  p[fo::kHour] = h.time.hour;
  p[fo::kMinute] = h.time.minute;
  p[fo::kSecond] = h.time.second;
  p[fo::kHundredths] = h.time.hundredths;
  p[fo::kInputs] = h.inputs;
  CopyOut(p + fo::kCarried41, h.carried41);
  p[fo::kMotion] = h.motion;
  CopyOut(p + fo::kCarried44, h.carried44);
  StoreU32BE(p + fo::kTotalLength, h.totalLength);
  CopyOut(p + fo::kCarried52, h.carried52);
  StoreU16BE(p + fo::kFlags, h.flags);
  return b;
}

std::optional<FrameHeader> DecodeFrameHeader(std::span<const uint8_t> bytes) {
  // Only the length and the start-of-image bytes are tested. The signature, lengths and flags are
  // returned as found.
  if (bytes.size() < kFrameHeaderSize || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  const uint8_t* p = bytes.data();
  FrameHeader h;
  h.marker = LoadU16BE(p + fo::kMarker);
  h.headerLength = LoadU16BE(p + fo::kHeaderLength);
  std::memcpy(h.signature.data(), p + fo::kSignature, h.signature.size());
  CopyIn(h.carried15, p + fo::kCarried15);
  h.zeroByte = p[fo::kZeroByte];
  CopyIn(h.carried20, p + fo::kCarried20);
  h.deviceCode = LoadU16BE(p + fo::kDeviceCode);
  CopyIn(h.carried26, p + fo::kCarried26);
  h.serverIndex = LoadU16BE(p + fo::kServerIndex);
  h.camera = LoadU16BE(p + fo::kCamera);
  // The capture time is read through the view, so its offsets are decoded in only one place.
  h.time = FrameHeaderView(p).Capture();
  h.inputs = p[fo::kInputs];
  CopyIn(h.carried41, p + fo::kCarried41);
  h.motion = p[fo::kMotion];
  CopyIn(h.carried44, p + fo::kCarried44);
  h.totalLength = LoadU32BE(p + fo::kTotalLength);
  CopyIn(h.carried52, p + fo::kCarried52);
  h.flags = LoadU16BE(p + fo::kFlags);
  return h;
}

std::optional<FrameHeaderView> FrameHeaderView::Of(std::span<const uint8_t> record) {
  if (record.size() < kFrameHeaderSize) return std::nullopt;
  return FrameHeaderView(record.data());
}

uint16_t FrameHeaderView::HeaderLength() const { return LoadU16BE(p_ + fo::kHeaderLength); }
uint16_t FrameHeaderView::DeviceCode() const { return LoadU16BE(p_ + fo::kDeviceCode); }
uint16_t FrameHeaderView::ServerIndex() const { return LoadU16BE(p_ + fo::kServerIndex); }
uint16_t FrameHeaderView::Camera() const { return LoadU16BE(p_ + fo::kCamera); }
uint32_t FrameHeaderView::TotalLength() const { return LoadU32BE(p_ + fo::kTotalLength); }
uint16_t FrameHeaderView::Flags() const { return LoadU16BE(p_ + fo::kFlags); }

CaptureTime FrameHeaderView::Capture() const {
  return CaptureTime{LoadU16BE(p_ + fo::kYear), p_[fo::kMonth],  p_[fo::kDay],
                     p_[fo::kHour],             p_[fo::kMinute], p_[fo::kSecond],
                     p_[fo::kHundredths]};
}

// Compares the 9 bytes at offset 6 with kFrameSignature. No terminating NUL is expected in the
// record.
bool FrameHeaderView::HasSignature() const {
  return std::memcmp(p_ + fo::kSignature, kFrameSignature.data(), kFrameSignature.size()) == 0;
}

// These stores do no bounds checking; the caller must supply a header of at least 60 bytes.
void SetHeaderLength(uint8_t* header, uint16_t value) { StoreU16BE(header + fo::kHeaderLength, value); }
void SetTotalLength(uint8_t* header, uint32_t value) { StoreU32BE(header + fo::kTotalLength, value); }
void SetFlags(uint8_t* header, uint16_t value) { StoreU16BE(header + fo::kFlags, value); }

Result<FrameRecordLayout> ParseFrameRecord(std::span<const uint8_t> record) {
  const auto view = FrameHeaderView::Of(record);
  if (!view) return MakeError(-1, "frame record shorter than its 60-byte header");
  FrameRecordLayout l;
  l.headerLength = view->HeaderLength();
  l.flags = view->Flags();
  l.totalLength = view->TotalLength();
  // Example: flags with kExtension and kServerName set and header length 88 (56 + 8 + 24) give
  // blocksBegin 68 and jpegBegin 92.
  l.blocksBegin = kFrameHeaderSize + ((l.flags & frame_flags::kExtension) ? kHeaderExtensionSize : 0);
  // The header length counts from offset 4, after the start-of-image marker and the segment
  // marker. A bare length of 56 therefore gives jpegBegin 60, which equals blocksBegin, so there
  // are no blocks.
  l.jpegBegin = 4u + l.headerLength;
  if (l.headerLength < kBareHeaderLength)
    return MakeError(-1, "frame header length " + std::to_string(l.headerLength) + " is below 56");
  // This can fail only when kExtension is set and the header length is below 64.
  if (l.jpegBegin < l.blocksBegin)
    return MakeError(-1, "frame header too short for its extension bytes");
  if (l.totalLength < l.jpegBegin)
    return MakeError(-1, "frame total length " + std::to_string(l.totalLength) + " ends inside its header");
  // A total length shorter than the record is accepted; bytes after it are ignored.
  if (l.totalLength > record.size())
    return MakeError(-1, "frame total length " + std::to_string(l.totalLength) + " exceeds the " +
                             std::to_string(record.size()) + " bytes present");
  return l;
}

// The block starts zero-filled, so at most 21 text bytes land at offsets 2 to 22 and byte 23
// always stays NUL. For example, "Gate" fills bytes 2 to 5.
std::array<uint8_t, kNameBlockSize> MakeNameBlock(uint8_t type, std::string_view name) {
  std::array<uint8_t, kNameBlockSize> b{};
  b[0] = type;
  b[1] = static_cast<uint8_t>(kNameBlockSize);
  const std::size_t n = std::min(name.size(), kNameTextMax);
  std::memcpy(b.data() + 2, name.data(), n);
  return b;
}

// Only the first block of `type` counts; later ones are skipped.
std::optional<std::string> FindNameBlock(std::span<const uint8_t> record, uint8_t type) {
  const auto layout = ParseFrameRecord(record);
  if (!layout) return std::nullopt;
  std::optional<std::string> found;
  const auto walked = ForEachNameBlock(record, *layout, [&](const NameBlock& b) {
    if (!found && b.type == type) found = std::string(b.text);
  });
  // A malformed block anywhere in the header yields nullopt, even when a match was found before
  // it.
  if (!walked) return std::nullopt;
  return found;
}

namespace detail {
Error NameBlockError(std::size_t offset, const char* what) {
  return MakeError(-1, std::string(what) + " at offset " + std::to_string(offset));
}
}  // namespace detail

}  // namespace qv
