// The ".dcf" archive: its exact bytes, a round trip across the file-number wrap, and damaged
// files of every kind loading as errors, never crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/byte_order.h"
#include "mirado/record/disk_config.h"

namespace qv::record {
namespace {

DiskConfig Sample() {
  DiskConfig c;
  for (const char* name : {"D:\\", "C:\\"}) {  // C added last: the front; D current
    CDiskEntry d;
    d.name = name;
    d.type = name[0] == 'D' ? kDiskRemote : kDiskHdd;
    d.driveSize = 1ull << 40;
    d.freeSize = 5ull << 30;
    d.reserve = 1ull << 30;
    d.quota = 4ull << 30;
    d.startNumber = 9998;
    for (int n : {9998, 9999, 0, 1}) d.files.Insert({"REC_" + std::string(n < 10 ? "000" : "") + std::to_string(n) + ".fjp",
                                                     static_cast<uint32_t>(n), 7, 8, n});
    c.disks.AddFront(d);
  }
  c.circulation = true;
  return c;
}

TEST(DiskConfig, WritesTheArchiveLayout) {
  const auto b = EncodeDiskConfig(Sample());
  ASSERT_GE(b.size(), 30u);
  EXPECT_EQ(LoadU32LE(&b[0]), 2u);
  EXPECT_EQ(LoadU16LE(&b[4]), 0xFFFF);  // new class
  EXPECT_EQ(LoadU16LE(&b[6]), 1);       // schema
  EXPECT_EQ(LoadU16LE(&b[8]), 9);
  EXPECT_EQ(std::string(b.begin() + 10, b.begin() + 19), "CDiskList");
  EXPECT_EQ(LoadU32LE(&b[19]), 2u);     // disks
  EXPECT_EQ(LoadU16LE(&b[23]), 0xFFFF);
  EXPECT_EQ(std::string(b.begin() + 29, b.begin() + 39), "CDiskEntry");
  EXPECT_EQ(std::string(b.begin() + 39, b.begin() + 43), std::string("D:\\\0", 4));  // current first
  // Indices: CDiskList 1, its object 2, CDiskEntry 3, object 4, CJpgmList 5, object 6,
  // CFileEntry 7, object 8; the second file refers to class 7, the second disk to class 3.
  const std::string text(b.begin(), b.end());
  EXPECT_NE(text.find(std::string("\x07\x80", 2) + "REC_9999.fjp"), std::string::npos);
  EXPECT_NE(text.find(std::string("\x03\x80", 2) + "C:\\"), std::string::npos);
  EXPECT_EQ(LoadU32LE(&b[b.size() - 4]), 1u);  // circulation
  // One file entry: reference + 256-byte name + three counters.
  EXPECT_EQ(b.size(), 4u + 15 + 4 + (16 + 4 + 4 + 4 + 32 + 4 + 15 + 4) + (2 + 4 + 4 + 4 + 32 + 4 + 2 + 4) +
                          (16 + 268) + 3 * (2 + 268) + 4 * (2 + 268) + 4);
}

TEST(DiskConfig, RoundTripsAcrossTheWrapWithKeysInOrderOfUse) {
  const auto loaded = DecodeDiskConfig(EncodeDiskConfig(Sample()));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const auto& disks = loaded->disks.disks();
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(loaded->disks.Current()->name, "D:\\");
  EXPECT_EQ(loaded->disks.Current()->key, 0);
  EXPECT_EQ(disks.front().key, 1);
  EXPECT_TRUE(loaded->circulation);
  std::vector<int> order;
  for (const auto& f : loaded->disks.Current()->files.files()) order.push_back(f.number);
  EXPECT_EQ(order, (std::vector<int>{9998, 9999, 0, 1}));  // oldest first across the wrap
  EXPECT_TRUE(disks.back().SameSettings(Sample().disks.disks().back()));
  EXPECT_EQ(EncodeDiskConfig(*loaded), EncodeDiskConfig(Sample()));
}

std::vector<uint8_t> Seed(const char* name) {
  std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "fuzz/corpus/archive" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files written before keep their bytes: each one read and written again is the same file.
// (A file list spanning more than half the number ring is ordered by insertion, not kept.)
TEST(DiskConfig, StoredFilesKeepTheirBytes) {
  for (const char* name : {"empty_list.dcf", "one_disk.dcf", "two_disks_wrap.dcf"}) {
    const std::vector<uint8_t> bytes = Seed(name);
    ASSERT_FALSE(bytes.empty()) << name;
    const auto config = DecodeDiskConfig(bytes);
    ASSERT_TRUE(config.ok()) << name << ": " << config.error().message;
    EXPECT_EQ(EncodeDiskConfig(*config), bytes) << name;
  }
}

std::vector<uint8_t> Cut(std::vector<uint8_t> b, std::size_t n) {
  b.resize(n);
  return b;
}

TEST(DiskConfig, DamagedFilesAreErrorsThatSayWhat) {
  const auto good = EncodeDiskConfig(Sample());
  auto patched = [&](std::size_t at, std::string bytes) {
    auto b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"version 3", patched(0, std::string("\x03\0\0\0", 4)), "version 3"},
      {"unknown class", patched(10, "CDiskLisX"), "unknown class \"CDiskLisX\""},
      {"other schema", patched(6, std::string("\x02\0", 2)), "schema 2"},
      {"huge disk count", patched(19, std::string("\xff\xff\xff\x0f", 4)), "disk count"},
      {"count beyond the file", Cut(patched(19, std::string("\x1c\0\0\0", 4)), 200), "larger than the file"},
      {"bad disk name", patched(39, "D:/"), "not a drive root"},
      {"bad type", patched(43, std::string("\x09\0\0\0", 4)), "disk type 9"},
      {"object reference", patched(4, std::string("\x01\0", 2)), "earlier object"},
      {"empty", {}, "truncated"},
  };
  for (const Case& c : cases) {
    const auto r = DecodeDiskConfig(c.bytes);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << c.what << ": " << r.error().message;
  }
  // Every truncation fails cleanly.
  for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(DecodeDiskConfig(std::span(good).first(n)).ok()) << n;
}

}  // namespace
}  // namespace qv::record
