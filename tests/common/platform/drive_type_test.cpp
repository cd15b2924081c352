/*
 * Checks how drive types are worked out. It pins the enum's stored numbering and maps a statfs
 * magic number plus a mount type name to a DriveType. It also finds a path's mount type in
 * mountinfo-format text, parses the type names of the drive file and detects real folders.
 * ClassifyFileSystem and MountTypeFor run on fixed inputs, so their results do not depend on the
 * machine. DetectDriveType is compared against ClassifyFileSystem for whatever file system holds
 * the temporary home.
 */
#include "common/platform/drive_type.h"

#include <gtest/gtest.h>
#include <sys/vfs.h>

#include "common/platform/temp_home.h"

namespace qv::platform {
namespace {

// These are the numbers written to storage, so renumbering the enum would change the meaning of
// saved values; each value from 0 to 6 is pinned.
TEST(DriveTypeTest, NumberingIsTheStoredOne) {
  EXPECT_EQ(static_cast<int>(DriveType::kUnknown), 0);
  EXPECT_EQ(static_cast<int>(DriveType::kNoRootDir), 1);
  EXPECT_EQ(static_cast<int>(DriveType::kRemovable), 2);
  EXPECT_EQ(static_cast<int>(DriveType::kFixed), 3);
  EXPECT_EQ(static_cast<int>(DriveType::kRemote), 4);
  EXPECT_EQ(static_cast<int>(DriveType::kCdRom), 5);
  EXPECT_EQ(static_cast<int>(DriveType::kRamDisk), 6);
}

TEST(DriveTypeTest, ClassifiesFileSystems) {
  struct Case {
    const char* name;
    std::uint64_t magic;
    std::string_view mountType;
    DriveType expected;
  };
  // One magic number can give different types depending on the mount type. The FUSE magic shared
  // by four rows gives remote, also with an empty mount type, except for fuseblk, which is fixed.
  // tmpfs, ramfs and proc give kUnknown, not kRamDisk.
  const Case cases[] = {
      {"ext4", 0xEF53, "ext4", DriveType::kFixed},
      {"xfs", 0x58465342, "xfs", DriveType::kFixed},
      {"btrfs", 0x9123683E, "btrfs", DriveType::kFixed},
      {"overlay", 0x794C7630, "overlay", DriveType::kFixed},
      {"vfat", 0x4D44, "vfat", DriveType::kFixed},
      {"nfs", 0x6969, "nfs4", DriveType::kRemote},
      {"cifs", 0xFF534D42, "cifs", DriveType::kRemote},
      {"smb2", 0xFE534D42, "smb3", DriveType::kRemote},
      {"sshfs", 0x65735546, "fuse.sshfs", DriveType::kRemote},
      {"other fuse", 0x65735546, "fuse.rclone", DriveType::kRemote},
      {"fuse, type unknown", 0x65735546, "", DriveType::kRemote},
      {"ntfs-3g", 0x65735546, "fuseblk", DriveType::kFixed},
      {"iso9660", 0x9660, "iso9660", DriveType::kCdRom},
      {"udf", 0x15013346, "udf", DriveType::kCdRom},
      {"tmpfs", 0x01021994, "tmpfs", DriveType::kUnknown},
      {"ramfs", 0x858458F6, "ramfs", DriveType::kUnknown},
      {"proc", 0x9FA0, "proc", DriveType::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyFileSystem(c.magic, c.mountType), c.expected) << c.name;
  }
}

TEST(DriveTypeTest, FindsTheMountTypeOfAPath) {
  // Each line follows the mountinfo layout: the mount point is the fifth field, optional tags run
  // up to a lone "-", and the file system type comes next. A blank in a mount point is written as
  // \040, and the last line has no such layout and must be skipped without failing the lookup.
  const std::string table =
      "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "30 22 0:25 / /mnt rw - tmpfs tmpfs rw\n"
      "31 30 0:40 / /mnt/remote\\040box rw shared:9 master:2 - fuse.sshfs me@box: rw\n"
      "32 30 0:41 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
      "33 30 0:42 / /mnt/usb rw - fuseblk /dev/sdb1 rw\n"
      "malformed line\n";
  // The longest mount point that covers the path by whole components wins. "/mnt/remote" only
  // shares characters with "/mnt/remote box", so it falls back to "/mnt". "/mnt/usb/./a/" still
  // matches "/mnt/usb", and of two lines with the same mount point the later one wins.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u", "ext4"},
      {"/mnt", "tmpfs"},
      {"/mnt/remote box/videos", "fuse.sshfs"},
      {"/mnt/remote", "tmpfs"},     // a name that only starts like a mount point
      {"/mnt/usb/./a/", "fuseblk"},  // the later of two stacked mounts
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(MountTypeFor(table, path), expected) << path;
  }
  // An empty table yields an empty mount type, not an error.
  EXPECT_EQ(MountTypeFor("", "/x"), "");
}

TEST(DriveTypeTest, TypeNamesOfTheDriveFile) {
  // Matching ignores case and accepts aliases (HDD and FIXED, CD and CDROM), but an unknown word,
  // an empty text or a trailing blank gives no value.
  const std::pair<std::string_view, std::optional<DriveType>> cases[] = {
      {"HDD", DriveType::kFixed},       {"hdd", DriveType::kFixed},
      {"FIXED", DriveType::kFixed},     {"REMOTE", DriveType::kRemote},
      {"CDROM", DriveType::kCdRom},     {"CD", DriveType::kCdRom},
      {"Removable", DriveType::kRemovable}, {"RAMDISK", DriveType::kRamDisk},
      {"UNKNOWN", DriveType::kUnknown}, {"SSD", std::nullopt},
      {"", std::nullopt},               {"HDD ", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ParseDriveTypeName(name), expected) << name;
  // DriveTypeName and ParseDriveTypeName must round-trip for every value from 0 to 6.
  for (int t = 0; t <= 6; ++t) {
    auto type = static_cast<DriveType>(t);
    EXPECT_EQ(ParseDriveTypeName(DriveTypeName(type)), type);
  }
}

TEST(DriveTypeTest, DetectsRealFolders) {
  test::TempHome home;
  struct statfs info {};
  ASSERT_EQ(::statfs(home.path().c_str(), &info), 0);
  // f_type is cut to 32 bits before widening, so a magic held as a negative signed value still
  // compares equal to the unsigned constants of the table.
  const auto magic = static_cast<std::uint64_t>(static_cast<std::uint32_t>(info.f_type));
  // Skipped when the home lies on the FUSE magic from the table, since there the answer depends on
  // the mount type, which is passed here as empty.
  if (magic != 0x65735546) {
    EXPECT_EQ(DetectDriveType(home.path()), ClassifyFileSystem(magic, ""));
  }
  // A path that does not exist gives kNoRootDir.
  EXPECT_EQ(DetectDriveType(home.path() / "missing"), DriveType::kNoRootDir);

  struct statfs shm {};
  // Only checked where /dev/shm exists and carries the tmpfs magic from the table; it must come
  // out as kUnknown.
  if (::statfs("/dev/shm", &shm) == 0 && static_cast<std::uint32_t>(shm.f_type) == 0x01021994) {
    EXPECT_EQ(DetectDriveType("/dev/shm"), DriveType::kUnknown);
  }
}

}  // namespace
}  // namespace qv::platform
