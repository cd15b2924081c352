#include "tools/qvsim/nip/nip_store.h"

#include <gtest/gtest.h>

#include <ctime>

#include "common/byte_order.h"
#include "player/test_recordings.h"

namespace qvsim {
namespace {
namespace fs = std::filesystem;
using Condition = std::array<uint8_t, qv::player::kConditionSize>;

Condition Any() {
  Condition c;
  c.fill(0xFF);
  return c;
}

// A condition for [start, end] in local time, to the minute.
Condition Range(std::time_t start, std::time_t end) {
  Condition c = Any();
  std::tm a{}, b{};
  localtime_r(&start, &a);
  localtime_r(&end, &b);
  qv::StoreU32LE(c.data() + 12, static_cast<uint32_t>(a.tm_year + 1900));  // start and end years
  qv::StoreU32LE(c.data() + 16, static_cast<uint32_t>(b.tm_year + 1900));
  const int32_t pairs[][3] = {{20, a.tm_mon, b.tm_mon}, {32, a.tm_mday, b.tm_mday}, {44, a.tm_hour, b.tm_hour},
                              {56, a.tm_min, b.tm_min}};
  for (const auto& p : pairs) {
    qv::StoreU32LE(c.data() + p[0], static_cast<uint32_t>(p[1]));
    qv::StoreU32LE(c.data() + p[0] + 4, static_cast<uint32_t>(p[2]));
  }
  return c;
}

TEST(NipStore, RecordedStoreWithTwoServerFolders) {
  const fs::path root = qv::testing::FreshFolder("store");
  qv::testing::WriteRecordedStore(root / "C", "0000df", 1, 2);
  qv::testing::WriteRecordedStore(root / "D", "0000e0", 2, 3);
  auto store = NipStore::Load(root, nullptr);
  ASSERT_TRUE(store) << store.error().message;
  ASSERT_EQ(store->files().size(), 2u);
  EXPECT_NE(store->files()[0].fileId >> 24, store->files()[1].fileId >> 24);  // one drive index per folder
  ASSERT_EQ(store->servers().size(), 2u);
  EXPECT_EQ(store->servers()[1].SiteId(), 2);
  EXPECT_EQ(store->servers()[1].Camera(2)->name, "Yard");
  const auto all = store->Search({});
  ASSERT_EQ(all.size(), 5u);
  EXPECT_TRUE(store->ReadImage(all[4].fileId, all[4].offset));
  EXPECT_FALSE(store->ReadImage(all[4].fileId, all[4].offset + 1));
  EXPECT_FALSE(store->ReadImage(0x19000000, 0));
  EXPECT_FALSE(NipStore::Load(root / "C" / "Storage" / "0000df" / "missing", nullptr));
  fs::create_directories(root / "empty");
  EXPECT_FALSE(NipStore::Load(root / "empty", nullptr));
}

TEST(NipStore, SearchFiltersByServerCameraAndTime) {
  const fs::path root = qv::testing::FreshFolder("store");
  qv::testing::WriteRecordedStore(root, "0000df", 4, 6);  // write times t0 .. t0 + 5, cameras 1 and 2
  auto store = NipStore::Load(root, nullptr);
  ASSERT_TRUE(store);
  const std::time_t t0 = qv::testing::FrameSpec{}.writeTime;
  Condition camera = Any();
  camera[10] = 2;
  Condition otherServer = Any();
  qv::StoreU16LE(otherServer.data() + 8, 5);
  EXPECT_EQ(store->Search(std::vector<Condition>{camera}).size(), 3u);
  EXPECT_EQ(store->Search(std::vector<Condition>{otherServer}).size(), 0u);
  EXPECT_EQ(store->Search(std::vector<Condition>{otherServer, camera}).size(), 3u);  // any condition
  EXPECT_EQ(store->Search(std::vector<Condition>{Range(t0 - 120, t0 + 120)}).size(), 6u);
  EXPECT_EQ(store->Search(std::vector<Condition>{Range(t0 + 3600, t0 + 7200)}).size(), 0u);
}

TEST(NipStore, EventRecordsOfAnExportedFolder) {
  const fs::path root = qv::testing::FreshFolder("export");
  qv::testing::WriteExportedFolder(root, {{1, "S", 0x04, {"C"}}}, 1);
  const fs::path base = root / "fimage" / "fi_0001";
  const uint32_t small = qv::testing::AppendEvent(base, {1, 2});
  const uint32_t large = qv::testing::AppendEvent(base, std::vector<uint8_t>(37, 0));
  auto store = NipStore::Load(root, nullptr);
  ASSERT_TRUE(store);
  const uint32_t id = store->files()[0].fileId;
  EXPECT_EQ(store->ReadEvent(id, static_cast<int32_t>(small))->size(), 22u);
  EXPECT_FALSE(store->ReadEvent(id, static_cast<int32_t>(large)));
  EXPECT_EQ(store->servers()[0].SiteId(), 1);
}

}  // namespace
}  // namespace qvsim
