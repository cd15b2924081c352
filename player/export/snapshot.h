// Snapshots of a shown frame as JPEG files that keep the recording's frame header, so other
// tools still read camera and time from them. When the picture is shown as it is stored, the
// stored record is the file; otherwise (time overlay drawn, or the picture processed for
// display) the shown pixels are encoded again at quality 60 and put behind the stored header,
// whose total length is set to the new file's size.
//
// Pure functions except the file write; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace qv::player {

class CQuvaImage;
class ExportSource;

inline constexpr int kSnapshotQuality = 60;
inline constexpr const char* kSnapshotExtension = "jpg";
inline constexpr const char* kSnapshotFilter = "JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg||";

// The default name (without extension) from the record's header:
// "%04d%02d%02d %02dh%02dm%02ds%03d[CAM%d]" of year, month, day, hour, minute, second,
// hundredths x 10 and camera: "20040831 12h05m09s470[CAM3]". "" without a header.
std::string SnapshotName(std::span<const uint8_t> record);

// Pixels of the picture as shown: BGR, top row first.
struct ShownPicture {
  const uint8_t* bgr = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
};

// The bytes of the snapshot file of `record` (a stored frame record):
//  - `shown` null and no overlay: the record itself;
//  - otherwise `shown` (or, when null, the record's own picture) with the time overlay drawn
//    when `overlay`, encoded at quality 60, after the record's header (its length made even)
//    and without the new JPEG's start marker and first segment; the total length field is
//    the file's size.
// An error when the record has no valid header or the picture cannot be encoded.
Result<std::vector<uint8_t>> BuildSnapshot(std::span<const uint8_t> record, const ShownPicture* shown, bool overlay);

// The snapshot of what a playing window's image object shows: the stored record unless the
// overlay is asked for or the picture was processed for display (flipped, mirrored, or its
// size or rows corrected). Any thread (the object copies under its lock).
Result<std::vector<uint8_t>> SnapshotOf(const CQuvaImage& image, bool overlay);

// The record of the first JPEG frame whose item time is `time` or later and that can be read
// (the command line's snapshot). An error when there is none, or when the source failed.
// The source's thread.
Result<std::vector<uint8_t>> FirstFrameFrom(ExportSource& source, int64_t time);

// Writes the file (replacing one there); the system's message on failure.
Result<void> WriteSnapshotFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace qv::player
