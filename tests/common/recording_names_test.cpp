/*
 * Checks the naming rules of recordings: REC_ file names with a four-digit number that wraps after
 * 9999 and strict parsing back, the index path beside a data file, the six-character server folder
 * taken from a serial number, FileId's packing of drive and number, and the paths that the two
 * catalogue forms give.
 */
#include "common/recording_names.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(RecordingNames, FileNamesAndNumbers) {
  EXPECT_EQ(RecordingFileName(42, "fjp"), "REC_0042.fjp");
  EXPECT_EQ(RecordingFileName(0, "idx"), "REC_0000.idx");
  // Only the last four digits are kept: 10003 gives REC_0003.
  EXPECT_EQ(RecordingFileName(10003, "idx"), "REC_0003.idx");
  // 9999 wraps to 0, never 10000.
  EXPECT_EQ(NextRecordingNumber(9999), 0);
  EXPECT_EQ(NextRecordingNumber(41), 42);
  EXPECT_EQ(ParseRecordingNumber("REC_0042.fjp"), 42);
  EXPECT_EQ(ParseRecordingNumber("REC_9999.idx"), 9999);
  // Parsing needs exactly four digits and the upper-case prefix.
  EXPECT_EQ(ParseRecordingNumber("REC_42.fjp"), std::nullopt);
  EXPECT_EQ(ParseRecordingNumber("rec_0042.fjp"), std::nullopt);
  EXPECT_EQ(ParseRecordingNumber("REC_"), std::nullopt);
}

TEST(RecordingNames, IndexPathOfADataPath) {
  EXPECT_EQ(IndexPathOf("D:\\Storage\\0000df\\REC_0042.fjp"), "D:\\Storage\\0000df\\REC_0042.idx");
  EXPECT_EQ(IndexPathOf("REC_0001.fjp"), "REC_0001.idx");
  EXPECT_EQ(IndexPathOf("D:\\Storage\\0000df\\other.fjp"), std::nullopt);
}

TEST(RecordingNames, ServerFolderFromSerial) {
  // The last three octets without dashes, case kept: 00-80-f0-00-00-df gives 0000df.
  EXPECT_EQ(ServerFolderFromSerial("00-80-f0-00-00-df"), "0000df");
  EXPECT_EQ(ServerFolderFromSerial("00-80-F0-1A-2B-3C"), "1A2B3C");
  EXPECT_EQ(ServerFolderFromSerial("00-80-f0-00-00-d"), std::nullopt);  // too short
  EXPECT_EQ(ServerFolderFromSerial(""), std::nullopt);
  // A serial number is a peer's text naming a folder on disk: every position must be hex.
  const std::string good = "00-80-f0-00-00-df";
  // Positions 9, 10, 12, 13, 15 and 16 hold the six digits of the last three octets; each bad
  // character there, NUL included, must reject the serial.
  for (std::size_t pos : {9u, 10u, 12u, 13u, 15u, 16u}) {
    for (char bad : {'g', '.', '/', '\\', ' ', '\0'}) {
      std::string serial = good;
      serial[pos] = bad;
      EXPECT_EQ(ServerFolderFromSerial(serial), std::nullopt) << "position " << pos << " char " << int(bad);
    }
  }
  EXPECT_EQ(ServerFolderFromSerial("00-80-f0-..-/.-.."), std::nullopt);
  EXPECT_TRUE(IsServerFolderName("0000df"));
  EXPECT_FALSE(IsServerFolderName("0000d"));
  EXPECT_FALSE(IsServerFolderName("../abc"));
}

TEST(RecordingNames, RecordingFolder) {
  EXPECT_EQ(RecordingFolder("C:\\", "Storage", "0000df"), "C:\\Storage\\0000df\\");
}

TEST(FileId, Limits) {
  struct Case {
    int drive, number;
    bool ok;
  };
  // Drives 0 to 25 and numbers 0 to 9999 are valid; Raw puts the drive from bit 24 up: drive 3,
  // number 12 gives 0x0300000C.
  for (const Case c : {Case{0, 0, true}, Case{25, 9999, true}, Case{26, 0, false}, Case{0, 10000, false},
                       Case{-1, 0, false}, Case{3, 12, true}}) {
    const auto id = FileId::Make(c.drive, c.number);
    EXPECT_EQ(id.has_value(), c.ok) << c.drive << "/" << c.number;
    if (id) {
      EXPECT_EQ(FileId::FromRaw(id->Raw()), id);
      EXPECT_EQ(id->Raw(), (uint32_t(c.drive) << 24) | uint32_t(c.number));
    }
  }
  // Drive 25 is the letter Z.
  EXPECT_EQ(FileId::FromRaw(0x19000000u | 9999)->DriveLetter(), 'Z');
  EXPECT_FALSE(FileId::FromRaw(0x1A000000u));
  EXPECT_FALSE(FileId::FromRaw(10000));
}

TEST(ManagedStorePath, BothCatalogueForms) {
  struct Case {
    uint32_t fileId;
    const char* catalogue;
    const char* ext;
    std::optional<std::string> path;
  };
  // SavedList.bin maps to REDO_STORAGE\Manager on the id's drive; rvs_idx_list.cfg maps to an fi_
  // file beside the catalogue whatever the drive; another catalogue or an out-of-range id gives
  // nothing.
  const Case cases[] = {
      {0x03000000u | 12, "C:\\QV\\SavedList.bin", "fjp", "D:\\REDO_STORAGE\\Manager\\REC_0012.fjp"},
      {0x19000000u | 9999, "SavedList.bin", "cud", "Z:\\REDO_STORAGE\\Manager\\REC_9999.cud"},
      {7, "C:\\data\\rvs_idx_list.cfg", "idx", "C:\\data\\fi_0007.idx"},
      {0x04000000u | 7, "C:\\data\\rvs_idx_list.cfg", "fjp", "C:\\data\\fi_0007.fjp"},  // drive ignored
      {7, "/srv/export/rvs_idx_list.cfg", "fle", "/srv/export/fi_0007.fle"},
      {7, "C:\\data\\other.cfg", "idx", std::nullopt},
      {0x1A000000u, "SavedList.bin", "fjp", std::nullopt},
      {10000, "C:\\data\\rvs_idx_list.cfg", "fjp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ManagedStorePath(c.fileId, c.catalogue, c.ext), c.path) << c.catalogue;
}

}  // namespace
}  // namespace qv
