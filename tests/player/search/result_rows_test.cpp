// The rows of the result list: texts, remote time correction, the nine-row limit and the
// export range checks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "player/search/result_rows.h"
#include "player/test_recordings.h"

namespace qv::player {
namespace {

TEST(ResultRowsTest, RowsOfPairsWithFramesAndTheirTexts) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ResultStore store(testing::FreshFolder("rows"), 1);
  std::vector<PlayItem> items;
  for (int i = 0; i < 3; ++i) items.push_back(PlayItem{2, 5, kMediaJpeg, 1714979289 + i, 0, 0, 0, 0});
  items.push_back(PlayItem{0, 1, kMediaJpeg, 0, 0, 0, 0, 0});  // a time of 0 shows empty
  store.BeginSearch();
  ASSERT_TRUE(store.Append(items));
  store.EndSearch(kModeManagedStore, "x");
  const auto rows = ResultRows(store, [](int s, int) { return std::pair<std::string, std::string>{s == 2 ? "Gate" : "", ""}; },
                               nullptr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].channel, "CH01");
  EXPECT_EQ(rows[0].serverName, "S0");
  EXPECT_EQ(rows[0].start, "");
  EXPECT_EQ(rows[1].channel, "CH02");
  EXPECT_EQ(rows[1].serverName, "Gate");
  EXPECT_EQ(rows[1].cameraName, "C5");
  EXPECT_EQ(rows[1].frames, 3);
  EXPECT_EQ(rows[1].start, "2024/05/06 07:08:09");
  EXPECT_EQ(rows[1].end, "2024/05/06 07:08:11");
  // Remote times: UTC has no offset and no daylight saving; the server's offset is taken off.
  const int32_t offset = 3600;
  EXPECT_EQ(ResultRows(store, {}, &offset)[1].start, "2024/05/06 06:08:09");
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // west offset -3600, summer time in May
  ::tzset();
  EXPECT_EQ(RemoteFrameTime(1714979289, 0), 1714979289 - 3600 - 3600);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

TEST(ResultRowsTest, NineCheckedRowsAtMost) {
  ResultStore store(testing::FreshFolder("rows"), 2);
  std::string message;
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(CheckRow(store, i, 1, true, &message));
  EXPECT_FALSE(CheckRow(store, 9, 1, true, &message));
  EXPECT_EQ(message, "You can not select more than 9 items");
  EXPECT_FALSE(store.Pair(9, 1)->checked);
  EXPECT_TRUE(CheckRow(store, 3, 1, true, nullptr));  // already checked
  EXPECT_TRUE(CheckRow(store, 3, 1, false, nullptr));
  EXPECT_TRUE(CheckRow(store, 9, 1, true, nullptr));
  EXPECT_FALSE(CheckRow(store, 256, 1, true, nullptr));
}

TEST(ResultRowsTest, ExportRangeChecks) {
  struct Case {
    int64_t start, end;
    const char* message;
  } const cases[] = {{100, 200, ""}, {100, 100, ""}, {201, 200, kMsgRangeOrder}, {99, 200, kMsgRangeStart},
                     {150, 201, kMsgRangeEnd}};
  for (const Case& c : cases) EXPECT_EQ(CheckExportRange(c.start, c.end, 100, 200), c.message) << c.start << "-" << c.end;
}

}  // namespace
}  // namespace qv::player
