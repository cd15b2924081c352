// The frame record: one picture as a complete JPEG file whose first segment (right after the
// start-of-image marker) carries the 60-byte frame header. Every multi-byte header field is
// big-endian. The same bytes travel from the video server through the control's recorder to
// the player, so this file is the one place that knows their offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv {

inline constexpr std::size_t kFrameHeaderSize = 60;
inline constexpr std::size_t kHeaderExtensionSize = 8;
inline constexpr std::size_t kNameBlockSize = 24;
inline constexpr std::size_t kNameTextMax = 21;       // characters of a name block's text
inline constexpr uint16_t kBareHeaderLength = 56;      // header length of the bare fixed part
inline constexpr std::string_view kFrameSignature = "QuvaSCOPE";

// Name block types.
inline constexpr uint8_t kServerNameBlock = 4;
inline constexpr uint8_t kCameraNameBlock = 5;

namespace frame_flags {
inline constexpr uint16_t kTableModeMask = 0x0003;  // JPEG table mode, 0 in stored records
inline constexpr uint16_t kExtension = 0x0004;      // 8 extension bytes follow the fixed part
inline constexpr uint16_t kServerName = 0x0008;     // a server name block is in the header
inline constexpr uint16_t kCameraName = 0x0010;     // a camera name block is in the header
}  // namespace frame_flags

// Offsets of the fixed header fields.
namespace frame_offset {
inline constexpr std::size_t kMarker = 2;
inline constexpr std::size_t kHeaderLength = 4;
inline constexpr std::size_t kSignature = 6;
inline constexpr std::size_t kCarried15 = 15;
inline constexpr std::size_t kZeroByte = 19;  // written as 0 in stored records
inline constexpr std::size_t kCarried20 = 20;
inline constexpr std::size_t kDeviceCode = 24;
inline constexpr std::size_t kCarried26 = 26;
inline constexpr std::size_t kServerIndex = 28;
inline constexpr std::size_t kCamera = 30;
inline constexpr std::size_t kYear = 32;
inline constexpr std::size_t kMonth = 34;
inline constexpr std::size_t kDay = 35;
inline constexpr std::size_t kHour = 36;
inline constexpr std::size_t kMinute = 37;
inline constexpr std::size_t kSecond = 38;
inline constexpr std::size_t kHundredths = 39;
inline constexpr std::size_t kInputs = 40;
inline constexpr std::size_t kCarried41 = 41;
inline constexpr std::size_t kMotion = 43;
inline constexpr std::size_t kCarried44 = 44;
inline constexpr std::size_t kTotalLength = 48;
inline constexpr std::size_t kCarried52 = 52;
inline constexpr std::size_t kFlags = 58;
}  // namespace frame_offset

// Capture time by the server's clock, to the hundredth of a second.
struct CaptureTime {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
  bool operator==(const CaptureTime&) const = default;
  // True when every field is inside its calendar range (the day is checked against the month).
  bool IsValid() const;
};

// Every field of the fixed header by name. Bytes the client carries without reading keep
// their own arrays so that a decode followed by an encode gives back the same 60 bytes.
struct FrameHeader {
  uint16_t marker = 0xFFFE;  // the JPEG segment that holds the header (a comment)
  uint16_t headerLength = kBareHeaderLength;
  std::array<char, 9> signature{'Q', 'u', 'v', 'a', 'S', 'C', 'O', 'P', 'E'};
  std::array<uint8_t, 4> carried15{};
  uint8_t zeroByte = 0;
  std::array<uint8_t, 4> carried20{};
  uint16_t deviceCode = 0;
  std::array<uint8_t, 2> carried26{};
  uint16_t serverIndex = 0;
  uint16_t camera = 0;
  CaptureTime time;
  uint8_t inputs = 0;
  std::array<uint8_t, 2> carried41{};
  uint8_t motion = 0;
  std::array<uint8_t, 4> carried44{};
  uint32_t totalLength = 0;
  std::array<uint8_t, 6> carried52{};
  uint16_t flags = 0;
  bool operator==(const FrameHeader&) const = default;
};

// The 60 bytes of a header (start-of-image marker first).
std::array<uint8_t, kFrameHeaderSize> EncodeFrameHeader(const FrameHeader& header);
// Decodes the first 60 bytes; nullopt when fewer are given or the start-of-image marker
// is missing. No other field is judged here.
std::optional<FrameHeader> DecodeFrameHeader(std::span<const uint8_t> bytes);

// Zero-copy reads of the fields the hot paths need. The caller guarantees 60 bytes.
class FrameHeaderView {
 public:
  explicit FrameHeaderView(const uint8_t* header) : p_(header) {}
  // nullopt when `record` is shorter than the fixed header.
  static std::optional<FrameHeaderView> Of(std::span<const uint8_t> record);

  uint16_t HeaderLength() const;
  uint16_t DeviceCode() const;
  uint16_t ServerIndex() const;
  uint16_t Camera() const;
  CaptureTime Capture() const;
  uint8_t Inputs() const { return p_[frame_offset::kInputs]; }
  uint8_t Motion() const { return p_[frame_offset::kMotion]; }
  uint32_t TotalLength() const;
  uint16_t Flags() const;
  uint8_t TableMode() const { return static_cast<uint8_t>(Flags() & frame_flags::kTableModeMask); }
  bool HasSignature() const;
  const uint8_t* data() const { return p_; }

 private:
  const uint8_t* p_;
};

// Field stores for code that completes a record in place. The caller guarantees 60 bytes.
void SetHeaderLength(uint8_t* header, uint16_t value);
void SetTotalLength(uint8_t* header, uint32_t value);
void SetFlags(uint8_t* header, uint16_t value);

// Where the parts of one record lie, as checked by ParseFrameRecord.
struct FrameRecordLayout {
  uint16_t headerLength = 0;   // header length field
  uint16_t flags = 0;
  uint32_t totalLength = 0;    // total length field
  std::size_t blocksBegin = 0; // first byte after the fixed part and its extension
  std::size_t jpegBegin = 0;   // 4 + header length: the JPEG table area or the scan
};

// Checks a complete record: the fixed part is present, the header length covers the fixed
// part (and the extension when flagged), the header ends inside the record, and the total
// length is at least the header and at most the bytes given.
Result<FrameRecordLayout> ParseFrameRecord(std::span<const uint8_t> record);

struct NameBlock {
  uint8_t type = 0;
  uint8_t length = 0;
  std::string_view text;  // up to the first NUL inside the block
  std::size_t offset = 0; // of the block's first byte in the record
};

// Walks the name blocks between `blocksBegin` and `jpegBegin`, calling `visit` for each.
// A block of length below 2, or one that runs past the end of the header, is an error: the
// walk never loops or reads outside the header.
template <class Visit>
Result<void> ForEachNameBlock(std::span<const uint8_t> record, const FrameRecordLayout& layout,
                              Visit&& visit);

// The 24 bytes of a name block; a text longer than 21 characters is cut to 21.
std::array<uint8_t, kNameBlockSize> MakeNameBlock(uint8_t type, std::string_view name);

// Finds the text of the first block of `type`, or nullopt.
std::optional<std::string> FindNameBlock(std::span<const uint8_t> record, uint8_t type);

// ----------------------------------------------------------------------------------------

namespace detail {
Error NameBlockError(std::size_t offset, const char* what);
}

template <class Visit>
Result<void> ForEachNameBlock(std::span<const uint8_t> record, const FrameRecordLayout& layout,
                              Visit&& visit) {
  std::size_t pos = layout.blocksBegin;
  const std::size_t end = layout.jpegBegin;
  while (pos < end) {
    if (end - pos < 2) return detail::NameBlockError(pos, "truncated name block");
    const uint8_t type = record[pos];
    const uint8_t length = record[pos + 1];
    if (length < 2) return detail::NameBlockError(pos, "name block of length below 2");
    if (length > end - pos) return detail::NameBlockError(pos, "name block past the header");
    const auto* text = reinterpret_cast<const char*>(record.data() + pos + 2);
    std::size_t n = 0;
    while (n < length - 2u && text[n] != '\0') ++n;
    visit(NameBlock{type, length, std::string_view(text, n), pos});
    pos += length;
  }
  return {};
}

}  // namespace qv
