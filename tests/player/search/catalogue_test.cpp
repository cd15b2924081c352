/*
 * Checks that BuildCatalogue lists the index files found in the folder of a stored path and writes
 * their ids into the catalogue file, and that ReadCatalogue and DecodeCatalogue give those ids
 * back. Stored paths reach the disk through a NativePathFn; DriveE maps "E:\" paths into a test
 * folder. Rebuilding writes the file anew, and the decoder rejects any count outside 1 to 2499 or
 * any count with too few ids behind it.
 */
#include "player/search/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/byte_order.h"
#include "player/test_recordings.h"

namespace qv::player {
namespace {

// Drive E is the test folder.
NativePathFn DriveE(const std::filesystem::path& folder) {
  // Any stored path that does not begin with "E:\" fails with code -1. Otherwise the rest has its
  // backslashes turned into slashes and is joined to the folder, so "E:\fimage\rvs_idx_list.cfg"
  // becomes folder/fimage/rvs_idx_list.cfg.
  return [folder](std::string_view stored) -> Result<std::filesystem::path> {
    if (stored.substr(0, 3) != "E:\\") return MakeError(-1, "not on E");
    std::string rest(stored.substr(3));
    for (char& c : rest)
      if (c == '\\') c = '/';
    return folder / rest;
  };
}

void Touch(const std::filesystem::path& p) { std::ofstream(p) << ""; }

TEST(Catalogue, BuiltFromIndexFilesOnDriveE) {
  const auto root = testing::FreshFolder("e");
  const auto images = root / "fimage";
  std::filesystem::create_directories(images / "fi_0005.idx");  // a folder, not a file
  // Only fi_0001 to fi_0003 reach the catalogue. ListIndexNumbers also returns fi_2500.idx, while
  // fi_12.idx, x.idx, the .fjp file and the fi_0005.idx directory appear in neither list.
  for (const char* name : {"fi_0003.idx", "fi_0001.idx", "fi_0002.idx", "fi_0001.fjp", "fi_12.idx", "fi_2500.idx", "x.idx"})
    Touch(images / name);
  const auto count = BuildCatalogue("E:\\fimage\\rvs_idx_list.cfg", DriveE(root));
  ASSERT_TRUE(count) << count.error().message;
  EXPECT_EQ(*count, 3);
  EXPECT_EQ(ReadCatalogue("E:\\fimage\\rvs_idx_list.cfg", DriveE(root)),
            (std::vector<uint32_t>{0x04000001, 0x04000002, 0x04000003}));
  EXPECT_EQ(ListIndexNumbers(images), (std::vector<int>{1, 2, 3, 2500}));
}

TEST(Catalogue, RebuildingReplacesTheWholeFile) {
  const auto root = testing::FreshFolder("e");
  std::filesystem::create_directories(root / "fimage");
  for (const char* name : {"fi_0001.idx", "fi_0002.idx"}) Touch(root / "fimage" / name);
  const auto native = DriveE(root);
  ASSERT_TRUE(BuildCatalogue("E:\\fimage\\rvs_idx_list.cfg", native));
  std::filesystem::remove(root / "fimage" / "fi_0002.idx");
  ASSERT_EQ(*BuildCatalogue("E:\\fimage\\rvs_idx_list.cfg", native), 1);
  // The file is 8 bytes after the second build: a 4-byte count of 1 and one 4-byte id. The second
  // id from the first build is gone.
  EXPECT_EQ(std::filesystem::file_size(root / "fimage" / kIndexListName), 8u);
}

TEST(Catalogue, ReaderAcceptsCountsOneTo2499) {
  struct Case {
    int32_t count;
    std::size_t ids;
    std::size_t expected;
  } cases[] = {{1, 1, 1}, {2499, 2499, 2499}, {0, 0, 0}, {2500, 2500, 0}, {-1, 1, 0}, {3, 2, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b(4 + 4 * c.ids);
    StoreU32LE(b.data(), static_cast<uint32_t>(c.count));
    EXPECT_EQ(DecodeCatalogue(b).size(), c.expected) << c.count;
  }
  // An unreadable file gives an empty list, not an error.
  EXPECT_TRUE(ReadCatalogue("/nonexistent/SavedList.bin", NativePathAsIs).empty());
}

}  // namespace
}  // namespace qv::player
