// The disk configuration file ("<server folder>.dcf"): version 2, the CDiskList object with its
// CDiskEntry objects (current disk first) and their CJpgmList of CFileEntry objects (oldest
// first), then the circulation flag, in the persistent-object archive format.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"
#include "mirado/record/disk_lists.h"

namespace qv::record {

inline constexpr uint32_t kDiskConfigVersion = 2;
inline constexpr std::size_t kStoredFileNameSize = 256;
inline constexpr std::size_t kStoredDiskNameSize = 4;

struct DiskConfig {
  CDiskList disks;
  bool circulation = false;
};

// The file's bytes. Pure function.
std::vector<uint8_t> EncodeDiskConfig(const DiskConfig& config);

// Reads a file that came from outside. A wrong version, a truncated object, an unknown class or
// schema, counts beyond the lists' limits or the file, a disk name that is not a drive root, a
// type code above 4, a duplicate disk, or a file name that is not "REC_nnnn.fjp" (or a
// duplicate) give kErrFormat with a message that says what and where. Loaded disks take keys
// 0, 1, 2 in file order, the first becoming current; every disk is writable. Pure function.
Result<DiskConfig> DecodeDiskConfig(std::span<const uint8_t> bytes);

}  // namespace qv::record
