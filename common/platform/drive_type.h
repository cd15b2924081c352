// Kinds of drive and how a folder's file system maps to them. The numbering is the one the disk
// manager's stored configuration and comparisons were written against; keep it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv::platform {

enum class DriveType : int {
  kUnknown = 0,    // cannot be classified (also: memory file systems, see ClassifyFileSystem)
  kNoRootDir = 1,  // no such drive, or its folder does not exist
  kRemovable = 2,
  kFixed = 3,
  kRemote = 4,
  kCdRom = 5,
  kRamDisk = 6,
};

// The drive type for a file system, from the statfs f_type magic number and, for FUSE file
// systems (which share one magic), the mount's type name from the mount table ("fuseblk",
// "fuse.sshfs" ...). Local disk file systems are fixed; NFS, SMB/CIFS, 9P, Ceph, AFS, Coda and
// every FUSE file system except "fuseblk" (a local block device) are remote; ISO 9660 and UDF
// are CD-ROM; tmpfs, ramfs and anything else are unknown, so nothing records into memory.
// Pure function.
DriveType ClassifyFileSystem(std::uint64_t magic, std::string_view mountType);

// The type of the file system that holds `folder` (statfs, plus the mount table for FUSE).
// kNoRootDir when the folder does not exist. Thread-safe.
DriveType DetectDriveType(const std::filesystem::path& folder);

// The mount type ("ext4", "fuse.sshfs") of the mount holding `absolutePath`, looked up in the
// text of a mountinfo table (the longest mount point that contains the path). Empty when none
// matches. Pure function; mount points may carry the table's octal escapes ("\040").
std::string MountTypeFor(std::string_view mountinfo, const std::filesystem::path& absolutePath);

// The override names accepted in drives.ini ("X.type = HDD"): HDD or FIXED, REMOTE, CDROM or
// CD, REMOVABLE or FLOPPY, RAMDISK, UNKNOWN, NO_ROOT_DIR; case does not matter. nullopt for other texts.
std::optional<DriveType> ParseDriveTypeName(std::string_view name);

// "FIXED", "REMOTE" ... for logs and files. Pure function.
std::string_view DriveTypeName(DriveType type);

}  // namespace qv::platform
