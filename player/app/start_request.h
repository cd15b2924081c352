// The player's command line, as the live-view control (or a user) passes it, and the one-shot
// start request it leaves in the document: which source, server, site and camera to select,
// which period to search, and to play the first hit.
//
//   mode=REMOTE param=IP,PORT,NAME,USER,PASSWORD sid=3 cid=1 stime=05-06 07:00 etime=05-06 08:00
//   mode=LOCAL param=0 sid=... cid=... stime=... etime=...
//   mode=FOLDER sid=... cid=... stime=... etime=...
//
// The whole command line is one text; keys are found anywhere in it, in any order. A line
// that cannot be used leaves no request: the player then opens as without one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::player {

inline constexpr int16_t kModeNone = -1;
inline constexpr int16_t kModeRemote = 1;
inline constexpr int16_t kModeLocal = 2;
inline constexpr int16_t kModeFolder = 3;

inline constexpr std::size_t kParamWordMax = 47;    // characters after "param="
inline constexpr std::size_t kRemoteTokenMax = 19;  // each string of a REMOTE parameter

// The remote server of mode 1 (the four strings at most 19 characters each).
struct RemoteServerRequest {
  int32_t serverIndex = -1;  // the index under which the document registered the server
  std::string name;
  std::string address;
  int32_t port = -1;
  std::string user;
  std::string password;
  bool operator==(const RemoteServerRequest&) const = default;
};

// Every number reads -1 (not given) until the parser writes it; months are 0-11.
struct StartRequest {
  int16_t mode = kModeNone;
  RemoteServerRequest remote;
  int32_t localIndex = -1;
  int16_t siteId = -1;
  int16_t cameraId = -1;
  int32_t startMonth = -1, endMonth = -1;
  int32_t startDay = -1, endDay = -1;
  int32_t startHour = -1, endHour = -1;
  int32_t startMinute = -1, endMinute = -1;

  // Back to "no request" (the state after the views consumed it).
  void Clear() { *this = StartRequest{}; }
  // Whether the views still have something to do: mode, site and camera are all given.
  bool Pending() const { return mode != kModeNone && siteId != -1 && cameraId != -1; }
  bool operator==(const StartRequest&) const = default;
};

// Parses `commandLine` into `request`. 0 when a request was stored; -1 (and `request` left
// untouched) for an empty line, no mode, a missing key, a wrong count of numbers, a missing,
// empty or too long REMOTE token, port 0, or a number outside its range (port 1-65535, site
// and camera -32768-32767, month 1-12, day 1-31, hour 0-23, minute 0-59).
int ParseCommandLine(std::string_view commandLine, StartRequest& request);

}  // namespace qv::player
