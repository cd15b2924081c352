/*
 * Classifies the file system under a folder as a DriveType. statfs gives a magic number that is
 * looked up in a fixed table. When that number is the one all FUSE mounts share, the mount type is
 * taken from /proc/self/mountinfo, using the longest mount point that contains the folder. The
 * file also converts between DriveType values and the type names used in drives.ini.
 */
#include "common/platform/drive_type.h"

#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <vector>

#include "common/platform/atomic_file.h"

namespace qv::platform {
namespace {

struct MagicType {
  std::uint64_t magic;
  DriveType type;
};

// statfs f_type values of the file systems we classify (from the kernel's magic numbers).
constexpr std::array<MagicType, 31> kMagicTypes{{
    {0xEF53, DriveType::kFixed},      // ext2, ext3, ext4
    {0x58465342, DriveType::kFixed},  // xfs
    {0x9123683E, DriveType::kFixed},  // btrfs
    {0xF2F52010, DriveType::kFixed},  // f2fs
    {0x3153464A, DriveType::kFixed},  // jfs
    {0x52654973, DriveType::kFixed},  // reiserfs
    {0x4D44, DriveType::kFixed},      // vfat, msdos
    {0x2011BAB0, DriveType::kFixed},  // exfat
    {0x5346544E, DriveType::kFixed},  // ntfs, ntfs3
    {0x2FC12FC1, DriveType::kFixed},  // zfs
    {0x794C7630, DriveType::kFixed},  // overlayfs (container roots)
    {0xCA451A4E, DriveType::kFixed},  // bcachefs
    {0x3434, DriveType::kFixed},      // nilfs2
    {0x482B, DriveType::kFixed},      // hfsplus
    {0x4244, DriveType::kFixed},      // hfs
    {0x00011954, DriveType::kFixed},  // ufs
    {0x73717368, DriveType::kFixed},  // squashfs
    {0xE0F5E1E2, DriveType::kFixed},  // erofs
    {0x6969, DriveType::kRemote},      // nfs
    {0x517B, DriveType::kRemote},      // smb
    {0xFF534D42, DriveType::kRemote},  // cifs
    {0xFE534D42, DriveType::kRemote},  // smb2
    {0x73757245, DriveType::kRemote},  // coda
    {0x5346414F, DriveType::kRemote},  // afs
    {0x6B414653, DriveType::kRemote},  // kafs
    {0x00C36400, DriveType::kRemote},  // ceph
    {0x01021997, DriveType::kRemote},  // 9p
    {0x9660, DriveType::kCdRom},       // iso9660
    {0x15013346, DriveType::kCdRom},   // udf
    {0x01021994, DriveType::kUnknown},  // tmpfs
    {0x858458F6, DriveType::kUnknown},  // ramfs
}};

// Every FUSE mount reports this one magic, so ClassifyFileSystem needs the mount type to tell a
// local block device ("fuseblk") from other FUSE file systems.
constexpr std::uint64_t kFuseMagic = 0x65735546;

struct NamedType {
  std::string_view name;
  DriveType type;
};
// Several names map to one type, and DriveTypeName returns a single canonical name, so "HDD" reads
// back as "FIXED" and "CD" as "CDROM".
constexpr std::array<NamedType, 10> kTypeNames{{
    {"HDD", DriveType::kFixed},
    {"FIXED", DriveType::kFixed},
    {"REMOTE", DriveType::kRemote},
    {"CDROM", DriveType::kCdRom},
    {"CD", DriveType::kCdRom},
    {"REMOVABLE", DriveType::kRemovable},
    {"FLOPPY", DriveType::kRemovable},
    {"RAMDISK", DriveType::kRamDisk},
    {"UNKNOWN", DriveType::kUnknown},
    {"NO_ROOT_DIR", DriveType::kNoRootDir},
}};

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Undoes the mount table's octal escapes ("\040" for a blank).
std::string Unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three octal digits make one byte: "\040" is 0*64 + 4*8 + 0 = 32, a blank. A backslash
    // without three digits after it is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
        IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Splits one line at blanks.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    // Runs of blanks produce no empty fields.
    if (end > pos) fields.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return fields;
}

// Whether `mountPoint` is `path` or one of its ancestors, by whole components.
bool Contains(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return true;
  if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
  // The byte after the mount point must end the path or be '/', so "/mnt" does not contain
  // "/mnt2/x".
  return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

}  // namespace

DriveType ClassifyFileSystem(std::uint64_t magic, std::string_view mountType) {
  // An empty mountType, as when the mount table could not be read, classifies a FUSE mount as
  // remote.
  if (magic == kFuseMagic) return mountType == "fuseblk" ? DriveType::kFixed : DriveType::kRemote;
  for (const MagicType& entry : kMagicTypes) {
    if (entry.magic == magic) return entry.type;
  }
  return DriveType::kUnknown;
}

std::string MountTypeFor(std::string_view mountinfo, const std::filesystem::path& absolutePath) {
  const std::string path = absolutePath.lexically_normal().string();
  std::string best;
  size_t bestLength = 0;
  bool found = false;
  size_t pos = 0;
  while (pos < mountinfo.size()) {
    size_t end = mountinfo.find('\n', pos);
    if (end == std::string_view::npos) end = mountinfo.size();
    auto fields = Fields(mountinfo.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // The type follows the lone "-" field because the number of optional fields before it varies;
    // lines that are too short or have nothing after the dash are skipped.
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
    std::string mountPoint = Unescape(fields[4]);
    if (!Contains(mountPoint, path)) continue;
    // Later lines stack over earlier ones on the same mount point, so ties go to the later.
    if (!found || mountPoint.size() >= bestLength) {
      best = std::string(*(dash + 1));
      bestLength = mountPoint.size();
      found = true;
    }
  }
  return best;
}

DriveType DetectDriveType(const std::filesystem::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) {
    // A missing folder or a non-folder in the path gives kNoRootDir; other failures, such as
    // lacking permission, give kUnknown.
    return errno == ENOENT || errno == ENOTDIR ? DriveType::kNoRootDir : DriveType::kUnknown;
  }
  // Only the low 32 bits of f_type are compared, whatever its width and signedness, so a value
  // with bit 31 set still matches its 32-bit table entry.
  auto magic = static_cast<std::uint64_t>(static_cast<std::uint32_t>(info.f_type));
  std::string mountType;
  if (magic == kFuseMagic) {
    std::error_code ec;
    // Links are resolved so the path can be compared with mount points as the kernel lists them;
    // if that step or reading the table fails, mountType stays empty.
    auto absolute = std::filesystem::weakly_canonical(folder, ec);
    auto table = ReadWholeFile("/proc/self/mountinfo");
    if (!ec && table) mountType = MountTypeFor(*table, absolute);
  }
  return ClassifyFileSystem(magic, mountType);
}

std::optional<DriveType> ParseDriveTypeName(std::string_view name) {
  std::string upper(name);
  // Upper-casing first lets "hdd" and "Remote" match.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const NamedType& entry : kTypeNames) {
    if (entry.name == upper) return entry.type;
  }
  return std::nullopt;
}

std::string_view DriveTypeName(DriveType type) {
  switch (type) {
    case DriveType::kUnknown: return "UNKNOWN";
    case DriveType::kNoRootDir: return "NO_ROOT_DIR";
    case DriveType::kRemovable: return "REMOVABLE";
    case DriveType::kFixed: return "FIXED";
    case DriveType::kRemote: return "REMOTE";
    case DriveType::kCdRom: return "CDROM";
    case DriveType::kRamDisk: return "RAMDISK";
  }
  // A value outside the enumerators falls through the switch and is named "UNKNOWN".
  return "UNKNOWN";
}

}  // namespace qv::platform
