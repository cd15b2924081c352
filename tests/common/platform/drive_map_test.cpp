/*
 * Tests the drive map, which maps Windows drive letters to native folders and is read from
 * drives.ini in the home folder. It covers the default C drive created on first use, edited maps,
 * drive types, path conversion both ways, free space, and the errors reported for a wrong file.
 * Each test runs in a TempHome and writes its own map before opening it.
 */
#include "common/platform/drive_map.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>

#include <fstream>

#include "common/platform/platform_error.h"
#include "common/platform/temp_home.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Returns true when statfs reports the file system type the test compares against; the /dev/shm
// case below runs only then.
bool IsTmpfs(const fs::path& folder) {
  struct statfs info {};
  return ::statfs(folder.c_str(), &info) == 0 && static_cast<std::uint32_t>(info.f_type) == 0x01021994;
}

// Lexically normal, without a trailing separator: "/srv/c/" and "/srv/c/a/.." are "/srv/c".
std::string Normal(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

class DriveMapTest : public ::testing::Test {
 protected:
  // Writes `text` as drives.ini in the test's home, replacing any earlier map.
  void WriteMap(const std::string& text) {
    std::ofstream(home_.path() / "drives.ini") << text;
  }

  test::TempHome home_;
};

TEST_F(DriveMapTest, FirstUseCreatesDriveCUnderHome) {
  auto map = DriveMap::Open();  // QV_HOME
  ASSERT_TRUE(map) << map.error().message;
  const fs::path c = home_.path() / "drives" / "C";
  EXPECT_TRUE(fs::is_directory(c));
  EXPECT_TRUE(fs::exists(home_.path() / "drives.ini"));
  EXPECT_EQ(map->Letters(), "C");
  // Bit n stands for the nth letter counted from A, so C alone is 1 << 2 = 4.
  EXPECT_EQ(map->LogicalDrives(), 1u << 2);
  EXPECT_EQ(map->DriveStrings(), std::vector<std::string>{"C:\\"});
  // Letters are looked up regardless of case.
  EXPECT_EQ(map->FolderOf('c'), c);
  EXPECT_EQ(map->FolderOf('D'), std::nullopt);
  EXPECT_NE(map->TypeOf("C:\\"), DriveType::kNoRootDir);

  // The file now holds the default and opens the same way again.
  fs::remove_all(c);
  // Reopening after the folder was removed must give the same C, now read from the file.
  auto again = DriveMap::Open(home_.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->FolderOf('C'), c);
  EXPECT_TRUE(fs::is_directory(c));  // the default folder comes back
}

TEST_F(DriveMapTest, AnEditedMapIsTakenAsWritten) {
  fs::create_directories(home_.path() / "disks" / "d");
  // Keys and the type suffix are read regardless of case. D is taken relative to the home folder,
  // and E is kept even though its folder does not exist.
  WriteMap(
      "# drives.ini\n"
      "[drives]\n"
      "F = " + (home_.path() / "f").string() + "\n"
      "D = disks/d\n"
      "d.Type = remote\n"
      "E = /no/such/folder\n"
      "E.type = HDD\n");
  auto map = DriveMap::Open(home_.path());
  ASSERT_TRUE(map) << map.error().message;
  // Letters come back sorted, whatever their order in the file.
  EXPECT_EQ(map->Letters(), "DEF");
  EXPECT_EQ(map->LogicalDrives(), (1u << 3) | (1u << 4) | (1u << 5));
  EXPECT_EQ(map->DriveStrings(), (std::vector<std::string>{"D:\\", "E:\\", "F:\\"}));
  EXPECT_EQ(map->FolderOf('D'), home_.path() / "disks" / "d");
  EXPECT_FALSE(fs::exists(home_.path() / "drives"));  // no C in the file, none created
  EXPECT_FALSE(fs::exists(home_.path() / "f"));       // configured folders are never created
}

TEST_F(DriveMapTest, TypesOfDrives) {
  fs::create_directories(home_.path() / "c");
  fs::create_directories(home_.path() / "d");
  std::string text = "[drives]\nC = c\nD = d\nD.type = REMOTE\nE = missing\nE.type = HDD\n";
  const bool shm = IsTmpfs("/dev/shm");
  if (shm) text += "R = /dev/shm\n";
  WriteMap(text);
  auto map = DriveMap::Open(home_.path()).value();

  struct statfs info {};
  ASSERT_EQ(::statfs((home_.path() / "c").c_str(), &info), 0);
  const DriveType local = DetectDriveType(home_.path() / "c");
  // The letter alone, the letter with a colon, with the root, or with a deeper path all name the
  // same drive; empty text and two letters name none.
  const std::pair<std::string_view, DriveType> cases[] = {
      {"C:\\", local},
      {"c:", local},
      {"C", local},
      {"C:\\store\\0000df", local},
      {"D:\\", DriveType::kRemote},             // override
      {"E:\\", DriveType::kNoRootDir},          // override, but the folder is missing
      {"G:\\", DriveType::kNoRootDir},          // not configured
      {"", DriveType::kNoRootDir},
      {"CD", DriveType::kNoRootDir},
  };
  for (const auto& [drive, expected] : cases) EXPECT_EQ(map.TypeOf(drive), expected) << drive;
  if (shm) {
    // A folder on tmpfs reports kUnknown.
    EXPECT_EQ(map.TypeOf("R:\\"), DriveType::kUnknown);
  }
}

TEST_F(DriveMapTest, WindowsPathsToNative) {
  WriteMap("[drives]\nC = /srv/c\nD = /mnt/usb disk/\n");
  auto map = DriveMap::Open(home_.path()).value();
  // Both separators are accepted, and the letter in either case. Repeated separators and "." are
  // dropped, "..." and "x..y" are kept as names, and a space in the mapped folder passes through.
  const std::pair<std::string_view, std::string> good[] = {
      {"D:\\store\\0000df\\REC_0042.fjp", "/mnt/usb disk/store/0000df/REC_0042.fjp"},
      {"d:\\Store", "/mnt/usb disk/Store"},
      {"C:\\", "/srv/c"},
      {"C:", "/srv/c"},
      {"C:/a/b", "/srv/c/a/b"},
      {"C:\\a\\\\.\\b\\", "/srv/c/a/b"},
      {"C:\\...\\x..y", "/srv/c/.../x..y"},
  };
  for (const auto& [windows, native] : good) {
    auto result = map.ToNative(windows);
    ASSERT_TRUE(result) << windows << ": " << result.error().message;
    EXPECT_EQ(Normal(*result), Normal(native)) << windows;
  }
  // An unmapped letter is not found. Climbing above the drive root, a drive-relative or rootless
  // path, a digit for a letter, empty text and an embedded NUL are all invalid.
  const std::pair<std::string, int> bad[] = {
      {"E:\\store", kErrNotFound},
      {"C:\\store\\..\\..\\etc", kErrInvalid},
      {"C:\\..", kErrInvalid},
      {"C:store", kErrInvalid},
      {"\\store", kErrInvalid},
      {"store", kErrInvalid},
      {"1:\\x", kErrInvalid},
      {"", kErrInvalid},
      {std::string("C:\\a\0b", 6), kErrInvalid},
  };
  for (const auto& [windows, code] : bad) {
    auto result = map.ToNative(windows);
    ASSERT_FALSE(result) << windows;
    EXPECT_EQ(result.error().code, code) << windows;
  }
}

TEST_F(DriveMapTest, NativePathsToWindows) {
  WriteMap("[drives]\nC = /srv/c\nD = /srv/c/inner/\nE = /\n");
  auto map = DriveMap::Open(home_.path()).value();
  // The folder matching the most components wins, so /srv/c/inner/x is on D. /srv/c/innerx is not
  // under /srv/c/inner, since whole components are compared, and E = / takes everything else.
  const std::pair<std::string, std::string> good[] = {
      {"/srv/c/store/0000df/REC_0001.idx", "C:\\store\\0000df\\REC_0001.idx"},
      {"/srv/c", "C:\\"},
      {"/srv/c/", "C:\\"},
      {"/srv/c/inner/x", "D:\\x"},  // the deeper folder wins
      {"/srv/c/innerx", "C:\\innerx"},
      {"/srv/c/a/../b", "C:\\b"},
      {"/etc/hosts", "E:\\etc\\hosts"},
  };
  for (const auto& [native, windows] : good) {
    auto result = map.ToWindows(native);
    ASSERT_TRUE(result) << native << ": " << result.error().message;
    EXPECT_EQ(*result, windows);
    // Converting back must reach the same folder, up to normalisation.
    EXPECT_EQ(Normal(map.ToNative(*result).value()), Normal(native));
  }
  EXPECT_EQ(map.ToWindows("relative/x").error().code, kErrInvalid);
  EXPECT_EQ(map.ToWindows("/srv/c/a\\b").error().code, kErrInvalid);

  WriteMap("[drives]\nC = /srv/c\n");
  // Without the root mapping, a folder outside every drive is not found.
  EXPECT_EQ(DriveMap::Open(home_.path())->ToWindows("/srv/other").error().code, kErrNotFound);
}

TEST_F(DriveMapTest, FreeSpaceIsThatOfTheFolder) {
  auto map = DriveMap::Open(home_.path()).value();
  const fs::path c = *map.FolderOf('C');
  fs::create_directories(c / "store");

  for (std::string_view path : {"C:\\", "C:\\store"}) {
    auto space = map.FreeSpace(path);
    ASSERT_TRUE(space) << space.error().message;
    struct statvfs info {};
    ASSERT_EQ(::statvfs(c.c_str(), &info), 0);
    // Sizes are counted in f_frsize units, as statvfs defines them.
    const std::uint64_t unit = info.f_frsize;
    EXPECT_EQ(space->total, unit * info.f_blocks);
    EXPECT_LE(space->freeToCaller, space->totalFree);
    EXPECT_LE(space->totalFree, space->total);
    // Other programs write meanwhile; the two readings may differ a little, never much.
    const double expected = static_cast<double>(unit * info.f_bavail);
    // Up to 256 MiB of difference between the two readings is allowed.
    EXPECT_NEAR(static_cast<double>(space->freeToCaller), expected, 256.0 * 1024 * 1024);
  }
  // A missing folder on a known drive and an unknown drive are both not found, while climbing
  // above the root is invalid.
  EXPECT_EQ(map.FreeSpace("C:\\missing").error().code, kErrNotFound);
  EXPECT_EQ(map.FreeSpace("Q:\\").error().code, kErrNotFound);
  EXPECT_EQ(map.FreeSpace("C:\\..").error().code, kErrInvalid);
}

TEST_F(DriveMapTest, MistakesInTheFileAreReported) {
  const std::pair<std::string, std::string> cases[] = {
      {"[drives]\nCC = /x\n", "\"CC\""},
      {"[drives]\n1 = /x\n", "\"1\""},
      {"[drives]\nC.kind = HDD\nC = /x\n", "\"C.kind\""},
      {"[drives]\nC = /x\nC.type = SSD\n", "SSD"},
      {"[drives]\nD.type = HDD\n", "D.type"},
      {"[drives]\nC = /x\nc = /y\n", "line 3"},
      {"[drives\nC = /x\n", "line 1"},
  };
  for (const auto& [text, mention] : cases) {
    WriteMap(text);
    auto map = DriveMap::Open(home_.path());
    ASSERT_FALSE(map) << text;
    EXPECT_EQ(map.error().code, kErrFormat) << text;
    EXPECT_NE(map.error().message.find(mention), std::string::npos) << map.error().message;
  }
}

}  // namespace
}  // namespace qv::platform
