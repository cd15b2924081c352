// Snapshot files of the camera windows: their names and their completion. A snapshot is either
// the received record written as it is, or the displayed picture encoded again; either way the
// file ends up as a record of its own with the server and camera name blocks, which the player
// opens like any recorded picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/frame_record.h"
#include "common/result.h"

namespace qv::control {

inline constexpr std::string_view kSnapshotFilter = "JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg||";
inline constexpr std::string_view kMsgSnapshotNoFolder = "You have to RECORD somewhat before SNAPSHOT !!!";  // 59192
inline constexpr std::string_view kMsgSnapshotSize = "JPEG file size & image_size are not same. Check duze !!";
inline constexpr std::string_view kMsgSnapshotSwitch = "Error in SnapImage... Undefined JPEG switch.";

// "%04d%02d%02d %02dh%02dm%02ds%03d[CAM%d].jpg": capture time (hundredths x 10), camera 1..6.
std::string SnapshotFileName(const CaptureTime& t, int camera);

// Completes the bytes of a snapshot (see CompleteSnapshotFile); on error `bytes` is unchanged.
// Pure function.
Result<void> CompleteSnapshot(std::vector<uint8_t>& bytes, std::string_view serverName, std::string_view cameraName,
                              std::span<const uint8_t> source);

// Completes a written snapshot file in place. The file is read back:
//  - starting FF D8 FF FE (a received record): its total length must equal the file size
//    (else error kMsgSnapshotSize, file left alone); a missing server name block (type 4) and
//    camera name block (type 5) are added after the fixed header and its extension, with flag
//    bits 3 and 4 set and the header and total lengths raised;
//  - starting FF D8 FF E0 (a picture encoded again): the fixed header of `source` (the record
//    the picture came from; its table mode cleared, without extension) is put in front of the
//    JFIF segment, followed by both name blocks, with the lengths of this file;
//  - anything else: error kMsgSnapshotSwitch.
// Other errors carry the system's message. Thread: any.
Result<void> CompleteSnapshotFile(const std::filesystem::path& file, std::string_view serverName,
                                  std::string_view cameraName, std::span<const uint8_t> source);

}  // namespace qv::control
