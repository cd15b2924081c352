/*
 * Completes snapshot files in memory. CompleteSnapshotFile reads the whole file, and
 * CompleteSnapshot chooses by its first four bytes between AddNameBlocks, for a received record,
 * and PrependHeader, for a picture encoded again. The result is then written back through an
 * atomic replace. Each path checks everything that can fail before it changes the bytes, so an
 * error leaves both the buffer and the file as they were.
 */
#include "mirado/control/snapshot.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/platform/atomic_file.h"

namespace qv::control {
namespace {

Result<std::vector<uint8_t>> ReadAll(const std::filesystem::path& file) {
  auto text = platform::ReadWholeFile(file);
  if (!text) return text.error();
  return std::vector<uint8_t>(text->begin(), text->end());
}

// An atomic replace means a failed write leaves the earlier file in place rather than a
// half-written one.
Result<void> WriteAll(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  return platform::WriteFileAtomically(file, bytes);
}

// Adds the missing name blocks to a received record held whole in `bytes`.
Result<void> AddNameBlocks(std::vector<uint8_t>& bytes, std::string_view serverName, std::string_view cameraName) {
  // The parsed layout gives the flags, the header length and blocksBegin, the offset where the
  // name blocks go after the fixed header and its extension.
  auto layout = ParseFrameRecord(bytes);
  if (!layout) return layout.error();
  uint8_t* header = bytes.data();
  uint16_t flags = layout->flags;
  std::vector<uint8_t> blocks;
  if (!(flags & frame_flags::kServerName)) {
    const auto b = MakeNameBlock(kServerNameBlock, serverName);
    blocks.insert(blocks.end(), b.begin(), b.end());
    flags |= frame_flags::kServerName;
  }
  if (!(flags & frame_flags::kCameraName)) {
    const auto b = MakeNameBlock(kCameraNameBlock, cameraName);
    blocks.insert(blocks.end(), b.begin(), b.end());
    flags |= frame_flags::kCameraName;
  }
  // With both name blocks already present the record is left exactly as it was.
  if (blocks.empty()) return {};
  const std::size_t newHeaderLength = layout->headerLength + blocks.size();
  // The header length field is 16 bits; the check comes before any byte is written, so on error
  // the bytes stay unchanged.
  if (newHeaderLength > 0xFFFF) return MakeError(-1, "the snapshot's header would grow past its limit");
  // The header is rewritten before the insertion because inserting may reallocate and leave the
  // header pointer dangling.
  SetHeaderLength(header, static_cast<uint16_t>(newHeaderLength));
  SetTotalLength(header, static_cast<uint32_t>(bytes.size() + blocks.size()));
  SetFlags(header, flags);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(layout->blocksBegin), blocks.begin(), blocks.end());
  return {};
}

// A picture encoded again: SOI, the source's fixed header (no extension, table mode 0) with both
// name blocks, then the encoded picture after its own SOI.
Result<void> PrependHeader(std::vector<uint8_t>& bytes, std::span<const uint8_t> source,
                           std::string_view serverName, std::string_view cameraName) {
  auto header = DecodeFrameHeader(source);
  // When the source has no readable header, a default one is used, so a picture is still
  // completed.
  if (!header) header = FrameHeader{};
  header->marker = 0xFFFE;
  header->flags = static_cast<uint16_t>((header->flags & ~(frame_flags::kTableModeMask | frame_flags::kExtension)) |
                                        frame_flags::kServerName | frame_flags::kCameraName);
  header->headerLength = static_cast<uint16_t>(kBareHeaderLength + 2 * kNameBlockSize);
  // The picture's own 2-byte SOI is dropped; a 10,000-byte picture gives kFrameHeaderSize, plus
  // two name blocks, plus 9,998.
  header->totalLength = static_cast<uint32_t>(kFrameHeaderSize + 2 * kNameBlockSize + bytes.size() - 2);
  std::vector<uint8_t> out;
  out.reserve(header->totalLength);
  const auto fixed = EncodeFrameHeader(*header);
  out.insert(out.end(), fixed.begin(), fixed.end());
  const auto server = MakeNameBlock(kServerNameBlock, serverName);
  const auto camera = MakeNameBlock(kCameraNameBlock, cameraName);
  out.insert(out.end(), server.begin(), server.end());
  out.insert(out.end(), camera.begin(), camera.end());
  // Skips the picture's SOI; the encoded fixed header already supplies one at the front.
  out.insert(out.end(), bytes.begin() + 2, bytes.end());
  bytes = std::move(out);
  return {};
}

}  // namespace

std::string SnapshotFileName(const CaptureTime& t, int camera) {
  char name[96];
  std::snprintf(name, sizeof name, "%04d%02d%02d %02dh%02dm%02ds%03d[CAM%d].jpg", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.hundredths * 10, camera);
  return name;
}

Result<void> CompleteSnapshot(std::vector<uint8_t>& b, std::string_view serverName, std::string_view cameraName,
                              std::span<const uint8_t> source) {
  // Bytes starting FF D8 FF FE are a received record, whose total length field must match the file
  // size exactly before names are added.
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] == 0xFE) {
    const auto view = FrameHeaderView::Of(b);
    if (!view || view->TotalLength() != b.size()) return MakeError(-1, std::string(kMsgSnapshotSize));
    return AddNameBlocks(b, serverName, cameraName);
  }
  // Bytes starting FF D8 FF E0, a JFIF APP0 segment after SOI, are a picture encoded again.
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] == 0xE0)
    return PrependHeader(b, source, serverName, cameraName);
  return MakeError(-1, std::string(kMsgSnapshotSwitch));
}

Result<void> CompleteSnapshotFile(const std::filesystem::path& file, std::string_view serverName,
                                  std::string_view cameraName, std::span<const uint8_t> source) {
  auto bytes = ReadAll(file);
  if (!bytes) return bytes.error();
  if (auto r = CompleteSnapshot(*bytes, serverName, cameraName, source); !r) return r;
  return WriteAll(file, *bytes);
}

}  // namespace qv::control
