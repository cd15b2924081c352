// Drive letters over folders. Paths such as "D:\store\0000df\REC_0042.fjp" keep their drive
// letter form in every file and format of the system; this class alone turns them into native
// paths and back, tells a drive's type and measures its space.
//
// The map comes from $QV_HOME/drives.ini:
//   [drives]
//   C = /srv/video/c        letter = folder (relative folders are taken under QV_HOME)
//   D = /mnt/usb-disk
//   D.type = REMOTE         optional: overrides the type found from the file system
// On first use (no file) it is created with C = $QV_HOME/drives/C, and that folder is created.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/drive_type.h"
#include "common/platform/ini_file.h"
#include "common/platform/qv_home.h"
#include "common/result.h"

namespace qv::platform {

// Space on the file system that holds a folder, in bytes.
struct DiskSpace {
  std::uint64_t freeToCaller = 0;  // what this process may still write (without the root reserve)
  std::uint64_t total = 0;         // size of the file system
  std::uint64_t totalFree = 0;     // free, the reserve included
};

// statvfs of a native folder. kErrNotFound when it does not exist. Thread-safe.
Result<DiskSpace> QueryDiskSpace(const std::filesystem::path& folder);

class DriveMap {
 public:
  static constexpr std::string_view kFileName = "drives.ini";
  static constexpr std::string_view kSection = "drives";

  // Loads `home`/drives.ini, first writing the default map when the file is missing (and making
  // sure the default C folder exists whenever C points to it). kErrFormat for a file that does
  // not parse, a name that is not "X" or "X.type" with X a letter, an unknown type name, or a
  // type for a letter without folder. Other configured folders are never created: a missing
  // one is a drive without a root (an unplugged disk). The map is a snapshot; open again to
  // see edits. Thread-safe.
  static Result<DriveMap> Open(const std::filesystem::path& home = QvHome());

  // The configured letters in order, e.g. "CD". All const members are thread-safe.
  std::string Letters() const;

  // Bit n set for each configured letter 'A' + n.
  std::uint32_t LogicalDrives() const;

  // The root of each configured drive in letter order: "C:\", "D:\".
  std::vector<std::string> DriveStrings() const;

  // The folder of a letter (either case); nullopt when not configured.
  std::optional<std::filesystem::path> FolderOf(char letter) const;

  // The type of a drive given as "C", "C:", "C:\" or any path on it. kNoRootDir for a letter
  // that is not configured or whose folder does not exist; else the override from the file, or
  // the type of the file system holding the folder.
  DriveType TypeOf(std::string_view drive) const;

  // Space on the drive that holds `windowsPath` ("C:\" or a folder on it), which must exist.
  // Errors as ToNative, and kErrNotFound when the folder does not exist.
  Result<DiskSpace> FreeSpace(std::string_view windowsPath) const;

  // "D:\a\b" -> "<folder of D>/a/b". '/' is accepted as a separator too; empty and "."
  // components are dropped. kErrInvalid for text without a drive ("X:"), a drive-relative
  // path ("D:a"), a ".." component or a NUL; kErrNotFound for a letter that is not configured.
  Result<std::filesystem::path> ToNative(std::string_view windowsPath) const;

  // The reverse: an absolute native path under a drive folder -> "D:\a\b" (the drive whose
  // folder is the longest match wins; the folder itself gives "D:\"). Compared lexically,
  // without resolving links. kErrNotFound when no drive holds it; kErrInvalid for a relative
  // path or a name with a backslash, which the letter form cannot carry.
  Result<std::string> ToWindows(const std::filesystem::path& native) const;

 private:
  struct Drive {
    std::filesystem::path folder;
    std::optional<DriveType> typeOverride;
  };

  const Drive* Find(char letter) const;
  Result<void> Load(const IniTree& section, const std::filesystem::path& file,
                    const std::filesystem::path& home);

  std::array<std::optional<Drive>, 26> drives_;
};

}  // namespace qv::platform
