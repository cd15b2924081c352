/*
 * Builds the search result list from the result store and checks the user's choices on it.
 * ResultRows walks every server and camera pair in order and skips pairs without frames. It fills
 * names through the optional callback and falls back to S and C plus the number. It then formats
 * the first and last times with ResultTimeText, after passing them through RemoteFrameTime when a
 * remote offset is given. CheckRow and CheckExportRange return false or a message text from the
 * header when a choice is refused.
 */
#include "player/search/result_rows.h"

#include <cstdio>
#include <ctime>
#include <tuple>

namespace qv::player {

std::string ResultTimeText(int64_t time) {
  // Times of 0 or below give an empty text, and so do times that localtime_r cannot convert.
  if (time <= 0) return {};
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted before printing.
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

int64_t RemoteFrameTime(int64_t itemTime, int32_t serverOffset) {
  ::tzset();
  const std::time_t t = static_cast<std::time_t>(itemTime);
  std::tm tm{};
  const bool dst = localtime_r(&t, &tm) && tm.tm_isdst > 0;
  // Example: with timezone -32400 (nine hours east of UTC), no daylight saving and a server offset
  // of 0, an item time of 100000 becomes 67600.
  return itemTime + ::timezone - (dst ? 3600 : 0) - serverOffset;
}

bool CheckRow(ResultStore& store, int server, int camera, bool checked, std::string* message) {
  const ResultPair* pair = store.Pair(server, camera);
  if (!pair) return false;
  if (checked && !pair->checked) {
    int count = 0;
    // The count runs only when an unchecked row is being checked, so unchecking and re-checking
    // always go through. With nine rows already checked, checking a tenth is refused.
    for (int s = 0; s < kStoreServers; ++s)
      for (int c = 1; c <= kStoreCameras; ++c) count += store.Pair(s, c)->checked ? 1 : 0;
    if (count >= kMaxCheckedRows) {
      if (message) *message = kMsgTooManyRows;
      return false;
    }
  }
  return store.SetChecked(server, camera, checked);
}

std::string CheckExportRange(int64_t start, int64_t end, int64_t rowFirst, int64_t rowLast) {
  if (start > end) return kMsgRangeOrder;
  if (start < rowFirst) return kMsgRangeStart;
  if (end > rowLast) return kMsgRangeEnd;
  return {};
}

std::vector<ResultRow> ResultRows(const ResultStore& store, const RowNames& names, const int32_t* remoteOffset) {
  std::vector<ResultRow> rows;
  for (int server = 0; server < kStoreServers; ++server) {
    for (int camera = 1; camera <= kStoreCameras; ++camera) {
      const ResultPair* pair = store.Pair(server, camera);
      if (!pair || pair->count <= 0) continue;
      ResultRow row;
      char channel[16];
      // The channel number is the row's place in the list, not the camera: the third pair with
      // frames becomes CH03 whatever its server and camera.
      std::snprintf(channel, sizeof channel, "CH%02d", static_cast<int>(rows.size() + 1));
      row.channel = channel;
      row.server = server;
      row.camera = camera;
      if (names) std::tie(row.serverName, row.cameraName) = names(server, camera);
      if (row.serverName.empty()) row.serverName = "S" + std::to_string(server);
      if (row.cameraName.empty()) row.cameraName = "C" + std::to_string(camera);
      row.frames = pair->count;
      row.firstTime = remoteOffset ? RemoteFrameTime(pair->firstTime, *remoteOffset) : pair->firstTime;
      row.lastTime = remoteOffset ? RemoteFrameTime(pair->lastTime, *remoteOffset) : pair->lastTime;
      row.start = ResultTimeText(row.firstTime);
      row.end = ResultTimeText(row.lastTime);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

}  // namespace qv::player
