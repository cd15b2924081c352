// The keyed lists of the disk manager: file order across the wrap from 9999 to 0, disk keys and
// the limits of both lists.
#include <gtest/gtest.h>

#include "common/recording_names.h"
#include "mirado/record/disk_lists.h"

namespace qv::record {
namespace {

// Only the name and the number are set; the three counters are zero.
CFileEntry File(int n) { return {RecordingFileName(n, "fjp"), 0, 0, 0, n}; }

std::vector<int> Order(const CJpgmList& l) {
  std::vector<int> v;
  for (const auto& f : l.files()) v.push_back(f.number);
  return v;
}

// Three insertion orders all give 9998, 9999, 0, 1, so the list sorts by position across the wrap
// rather than by value. A number already present is refused.
TEST(DiskLists, FilesRunOldestToNewestAcrossTheWrap) {
  const std::vector<std::vector<int>> inserts = {{9998, 9999, 0, 1}, {0, 9998, 1, 9999}, {1, 0, 9999, 9998}};
  for (const auto& order : inserts) {
    CJpgmList l;
    for (int n : order) ASSERT_TRUE(l.Insert(File(n)));
    EXPECT_EQ(Order(l), (std::vector<int>{9998, 9999, 0, 1}));
    EXPECT_EQ(l.Oldest()->number, 9998);
    EXPECT_EQ(l.Newest()->number, 1);
    EXPECT_FALSE(l.Insert(File(0)));  // already there
  }
  CJpgmList full;
  // The list holds 2500 files. Removing one makes room again, and removing a number that is absent
  // returns false.
  for (int n = 0; n < 2500; ++n) ASSERT_TRUE(full.Insert(File(n)));
  EXPECT_FALSE(full.Insert(File(2500)));
  EXPECT_TRUE(full.Remove(0));
  EXPECT_FALSE(full.Remove(0));
  EXPECT_TRUE(full.Insert(File(2500)));
  EXPECT_EQ(full.Newest()->number, 2500);
}

TEST(DiskLists, DisksTakeTheNextKeyAtTheFrontAndRotate) {
  CDiskList l;
  // Each added disk takes the next key at the front. A 29th disk is refused with nullptr.
  for (int i = 0; i < 28; ++i) {
    CDiskEntry d;
    d.name = std::string(1, static_cast<char>('A' + i % 26)) + ":\\";
    ASSERT_NE(l.AddFront(d), nullptr);
    EXPECT_EQ(l.disks().front().key, i);
  }
  EXPECT_EQ(l.AddFront(CDiskEntry{}), nullptr);
  EXPECT_EQ(l.Current()->key, 0);
  // The current disk, key 0, moves to the front, and key 1 becomes current.
  l.RotateCurrentToFront();
  EXPECT_EQ(l.Current()->key, 1);
  EXPECT_EQ(l.disks().front().key, 0);
  // Keys wrap at 125.
  CDiskList w;
  CDiskEntry d;
  d.key = 0;
  w.AddFront(d);
  // The next key after 124 is 0.
  w.disks().front().key = 124;
  EXPECT_EQ(w.AddFront(d)->key, 0);
}

}  // namespace
}  // namespace qv::record
