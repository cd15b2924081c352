/*
 * Tests whole-file writing and reading. It checks that contents are kept byte for byte and that
 * new and replaced files get the right mode, including owner-only files for passwords. Failures
 * must leave the target untouched and no temporary file behind.
 */
#include "common/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/platform/platform_error.h"
#include "common/platform/temp_home.h"

namespace qv::platform {
namespace {

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileTest, CreatesAndReplacesWholeFiles) {
  test::TempHome home;
  const auto file = home.path() / "player.cfg";
  // The contents hold a NUL, a CR LF pair and a 0xFF byte, so any text translation or early stop
  // would show.
  const std::string binary("a\0b\r\n\xff", 6);

  ASSERT_TRUE(WriteFileAtomically(file, binary));
  EXPECT_EQ(ReadWholeFile(file).value(), binary);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ::chmod(file.c_str(), 0600);  // a replaced file keeps its mode
  const std::string large(100000, 'x');
  ASSERT_TRUE(WriteFileAtomically(file, large));
  EXPECT_EQ(ReadWholeFile(file).value(), large);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(WriteFileAtomically(file, ""));
  EXPECT_EQ(ReadWholeFile(file).value(), "");
  // Only the target remains in the folder, so none of the three writes left a temporary file.
  EXPECT_EQ(FilesIn(home.path()), std::vector<std::string>{"player.cfg"});
}

// Files holding passwords are readable by their owner only: new ones, and existing ones once
// they are saved again.
TEST(AtomicFileTest, OwnerOnlyFilesAreCreatedPrivateAndTightenedOnSave) {
  // With kKeep, a new file gets 0644 and an existing one keeps its mode. With kOwnerOnly, group
  // and other bits go, so 0644 and 0666 become 0600, while 0700 keeps its execute bit.
  struct Case {
    FileAccess access;
    int existing;  // mode of the file before the save, -1: none
    unsigned expected;
  } const cases[] = {
      {FileAccess::kKeep, -1, 0644},      {FileAccess::kKeep, 0640, 0640},      {FileAccess::kOwnerOnly, -1, 0600},
      {FileAccess::kOwnerOnly, 0644, 0600}, {FileAccess::kOwnerOnly, 0666, 0600}, {FileAccess::kOwnerOnly, 0700, 0700},
  };
  test::TempHome home;
  for (const Case& c : cases) {
    const auto file = home.path() / "secret.cfg";
    // Each case starts without the file, so one case's mode cannot carry over into the next.
    std::filesystem::remove(file);
    if (c.existing >= 0) {
      ASSERT_TRUE(WriteFileAtomically(file, "old"));
      ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    ASSERT_TRUE(WriteFileAtomically(file, "password", c.access));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected) << std::oct << c.existing;
  }
}

TEST(AtomicFileTest, FailuresLeaveTheTargetAndNoTemporary) {
  test::TempHome home;
  auto noFolder = WriteFileAtomically(home.path() / "missing" / "f.cfg", "x");
  ASSERT_FALSE(noFolder);
  // The message carries the system's text for the missing folder.
  EXPECT_NE(noFolder.error().message.find("No such file"), std::string::npos) << noFolder.error().message;

  // A folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directories(home.path() / "taken" / "inner");
  auto overFolder = WriteFileAtomically(home.path() / "taken", "x");
  ASSERT_FALSE(overFolder);
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "taken" / "inner"));
  // The failed replacement leaves no temporary file next to the folder.
  EXPECT_EQ(FilesIn(home.path()), std::vector<std::string>{"taken"});

  // A path ending in a separator names no file, so it is refused as invalid.
  EXPECT_EQ(WriteFileAtomically(home.path() / "", "x").error().code, kErrInvalid);
}

TEST(AtomicFileTest, ReadingAMissingFileIsNotFound) {
  test::TempHome home;
  auto read = ReadWholeFile(home.path() / "nothing");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, kErrNotFound);
}

}  // namespace
}  // namespace qv::platform
