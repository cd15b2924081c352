// The rows of the search result list: one per server and camera with the number of frames and
// the times of the first and the last one, in the list's texts ("CH%02d", times as
// "%04d/%02d/%02d %02d:%02d:%02d"). Pure functions over the result store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/search/result_store.h"

namespace qv::player {

struct ResultRow {
  std::string channel;  // "CH01" ...
  int server = 0;
  int camera = 0;
  std::string serverName;
  std::string cameraName;
  int frames = 0;
  int64_t firstTime = 0;  // as shown (corrected in remote mode)
  int64_t lastTime = 0;
  std::string start;      // "" for a time of 0 or below
  std::string end;
};

// Names of a server and a camera for the list; empty strings fall back to "S%d" and "C%d".
using RowNames = std::function<std::pair<std::string, std::string>(int server, int camera)>;

// Rows for every pair that has frames, in server then camera order. In remote mode
// (`remoteOffset` set) the times are corrected as the playback corrects frame times.
std::vector<ResultRow> ResultRows(const ResultStore& store, const RowNames& names, const int32_t* remoteOffset);

inline constexpr int kMaxCheckedRows = 9;
inline constexpr const char* kMsgTooManyRows = "You can not select more than 9 items";
inline constexpr const char* kMsgRangeOrder = "Invalid recording time.\nPlease check the \nstart time and end time.";
inline constexpr const char* kMsgRangeStart =
    "Invalid recording time.\nPlease compare the \nsearched beginning time and \nrecord beginning time.";
inline constexpr const char* kMsgRangeEnd =
    "Invalid recording time.\nPlease compare the \nsearched ending time and \nrecord ending time.";

// Checks or unchecks the row of (server, camera). A tenth checked row is refused: false with
// kMsgTooManyRows in `message`. Unknown pairs are refused with no message.
bool CheckRow(ResultStore& store, int server, int camera, bool checked, std::string* message);

// The range chosen for exporting a row: "" when it lies within the row's first and last
// times and starts before it ends, else the message that says what is wrong.
std::string CheckExportRange(int64_t start, int64_t end, int64_t rowFirst, int64_t rowLast);

// "%04d/%02d/%02d %02d:%02d:%02d" of the local calendar time; "" for 0 or below.
std::string ResultTimeText(int64_t time);

// A recording server's item time as the player shows it: + the local time zone's offset in
// seconds west of UTC, - 3600 while daylight saving is in force, - the server entry's offset.
int64_t RemoteFrameTime(int64_t itemTime, int32_t serverOffset);

}  // namespace qv::player
