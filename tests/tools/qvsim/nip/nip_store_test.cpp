/*
 * Checks NipStore, the store behind the simulated recording server: loading recorded stores and
 * exported folders, searching, and reading images and events by file id and offset. Search
 * conditions are built with the player's own encoding (cleared, range or parsed text), so the
 * store filters by the same rules as the player. Search takes a list of conditions and keeps an
 * entry when any of them matches; an empty list keeps every entry.
 */
#include "tools/qvsim/nip/nip_store.h"

#include <gtest/gtest.h>

#include <ctime>

#include "common/byte_order.h"
#include "player/search/search_condition.h"
#include "player/test_recordings.h"

namespace qvsim {
namespace {
namespace fs = std::filesystem;
using Condition = std::array<uint8_t, qv::player::kConditionSize>;

// A condition that accepts every entry (the player's cleared condition).
Condition Any() { return qv::EncodeCondition(qv::player::ClearedCondition()); }

// A condition for [start, end] in local time, to the minute.
Condition Range(std::time_t start, std::time_t end) { return qv::EncodeCondition(qv::player::RangeCondition(start, end)); }

// A condition from the player's text form.
Condition FromText(std::string_view text) {
  // Text that does not parse fails the expectation and falls back to the cleared condition, so the
  // case's hit count is then checked against every entry.
  auto c = qv::player::ParseConditionText(text);
  EXPECT_TRUE(c) << text;
  return qv::EncodeCondition(c ? *c : qv::player::ClearedCondition());
}

// Each folder becomes a server and a file of its own; together the two folders give five entries.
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
  // An image is read only at the exact offset of an entry; one byte past it is refused.
  EXPECT_TRUE(store->ReadImage(all[4].fileId, all[4].offset));
  EXPECT_FALSE(store->ReadImage(all[4].fileId, all[4].offset + 1));
  EXPECT_FALSE(store->ReadImage(0x19000000, 0));
  // A path that does not exist and a folder without recordings both fail to load.
  EXPECT_FALSE(NipStore::Load(root / "C" / "Storage" / "0000df" / "missing", nullptr));
  fs::create_directories(root / "empty");
  EXPECT_FALSE(NipStore::Load(root / "empty", nullptr));
}

// All six entries are a few seconds apart from t0, half of them from camera 2.
TEST(NipStore, SearchFiltersByServerCameraAndTime) {
  const fs::path root = qv::testing::FreshFolder("store");
  qv::testing::WriteRecordedStore(root, "0000df", 4, 6);  // write times t0 .. t0 + 5, cameras 1 and 2
  auto store = NipStore::Load(root, nullptr);
  ASSERT_TRUE(store);
  const std::time_t t0 = qv::testing::FrameSpec{}.writeTime;
  Condition camera = Any();
  // Setting byte 10 of the encoded condition to 2 keeps three of the six entries, and a 5 in bytes
  // 8–9 keeps none.
  camera[10] = 2;
  Condition otherServer = Any();
  qv::StoreU16LE(otherServer.data() + 8, 5);
  EXPECT_EQ(store->Search(std::vector<Condition>{camera}).size(), 3u);
  EXPECT_EQ(store->Search(std::vector<Condition>{otherServer}).size(), 0u);
  EXPECT_EQ(store->Search(std::vector<Condition>{otherServer, camera}).size(), 3u);  // any condition
  // Two minutes on each side of t0 take in all six entries; a window starting an hour later takes
  // in none.
  EXPECT_EQ(store->Search(std::vector<Condition>{Range(t0 - 120, t0 + 120)}).size(), 6u);
  EXPECT_EQ(store->Search(std::vector<Condition>{Range(t0 + 3600, t0 + 7200)}).size(), 0u);
}

// The whole condition applies, as when the player reads the same recording itself: daily
// time windows, weekdays, motion areas and inputs.
TEST(NipStore, SearchAppliesDailyWindowsWeekdaysAndEventBits) {
  const fs::path root = qv::testing::FreshFolder("store");
  qv::testing::RecordingWriter w(root / "Storage" / "0000df", 0);
  const std::time_t t0 = qv::testing::FrameSpec{}.writeTime;
  for (int i = 0; i < 4; ++i) {  // an hour apart; motion in area 1 on odd frames, input 1 open on frame 2
    qv::testing::FrameSpec s;
    s.writeTime += static_cast<uint32_t>(i * 3600);
    s.motion = i % 2 ? 1 : 0;
    s.inputs = i == 2 ? 1 : 0;
    w.Append(s);
  }
  auto store = NipStore::Load(root, nullptr);
  ASSERT_TRUE(store);
  std::tm first{};
  localtime_r(&t0, &first);
  char window[64];
  std::snprintf(window, sizeof window, "[-1:-1][][%02d:00~%02d:59][][]", first.tm_hour, first.tm_hour);
  Condition otherDay = Any();
  // The four frames span three hours, so they fall on at most two weekdays, the first frame's and
  // the next; a bit three days later matches neither.
  qv::StoreU32LE(otherDay.data() + 64, 1u << ((first.tm_wday + 3) % 7));  // a weekday none of the frames has
  struct Case {
    std::string what;
    Condition condition;
    std::size_t hits;
  } const cases[] = {
      {"any", Any(), 4},
      {"daily window of the first frame's hour", FromText(window), 1},
      {"motion in area 1", FromText("[-1:-1][][][M1][]"), 2},
      {"input 1 open", FromText("[-1:-1][][][][oD1]"), 1},
      {"input 1 closed", FromText("[-1:-1][][][][cD1]"), 3},
      {"another weekday", otherDay, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(store->Search(std::vector<Condition>{c.condition}).size(), c.hits) << c.what;
}

// Two events with payloads of 2 and 37 bytes are appended to the exported recording fi_0001.
TEST(NipStore, EventRecordsOfAnExportedFolder) {
  const fs::path root = qv::testing::FreshFolder("export");
  qv::testing::WriteExportedFolder(root, {{1, "S", 0x04, {"C"}}}, 1);
  const fs::path base = root / "fimage" / "fi_0001";
  const uint32_t small = qv::testing::AppendEvent(base, {1, 2});
  const uint32_t large = qv::testing::AppendEvent(base, std::vector<uint8_t>(37, 0));
  auto store = NipStore::Load(root, nullptr);
  ASSERT_TRUE(store);
  const uint32_t id = store->files()[0].fileId;
  // The small event reads back as 22 bytes; the 37-byte one is refused.
  EXPECT_EQ(store->ReadEvent(id, static_cast<int32_t>(small))->size(), 22u);
  EXPECT_FALSE(store->ReadEvent(id, static_cast<int32_t>(large)));
  EXPECT_EQ(store->servers()[0].SiteId(), 1);
}

// With the configuration moved into "fimage", that folder loads on its own as the whole export,
// serving its three entries.
TEST(NipStore, ExportedFimageFolderServesItsRecordings) {
  const fs::path root = qv::testing::FreshFolder("export");
  qv::testing::WriteExportedFolder(root, {{1, "S", 0x04, {"C"}}}, 3);
  fs::rename(root / "rvs_qv.cfg", root / "fimage" / "rvs_qv.cfg");  // the export is the "fimage" folder itself
  auto store = NipStore::Load(root / "fimage", nullptr);
  ASSERT_TRUE(store) << store.error().message;
  ASSERT_EQ(store->files().size(), 1u);
  EXPECT_EQ(store->Search(std::vector<Condition>{Any()}).size(), 3u);
}

}  // namespace
}  // namespace qvsim
