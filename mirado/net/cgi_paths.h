// The request paths of the video server's CGI programs. Every path carries QvCgiVer=0x0001.
// Pure functions; the query helpers send the path with CgiQuery (http.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mirado/net/http.h"

namespace qv::net {

// Live stream: "/cgi-bin/qvstream.cgi?ServerId=%d&AppKey=0x%08x&CameraId=%s&PauseTime=%d&...".
std::string StreamPath(int serverId, uint32_t appKey, std::string_view cameraList, int pauseTime);
// Stream control, camera set: Action "Add" or "Remove" with a camera list.
std::string StreamCameraControlPath(int serverId, uint32_t appKey, int daemonId, std::string_view action,
                                    std::string_view cameraList);
// Stream control, pause time: Action "Set".
std::string StreamPauseControlPath(int serverId, uint32_t appKey, int daemonId, std::string_view action,
                                   int pauseTime);
std::string SystemInfoPath(int serverId);
std::string CameraInfoPath(int serverId, int cameraId);
std::string RelayStatePath(int serverId);
std::string RelayControlPath(int serverId, unsigned doData);  // DoData printed as two hex digits
std::string PtzInfoPath(int serverId);
std::string PtzCommandPath(int serverId, int ptzId, char command, int weight);

// Camera picture settings, for "/cgi-admin/qvcamset.cgi". `camName` and `save` are
// percent-encoded when they hold characters that cannot stand in a query (blanks, '&', '%' ...).
struct CameraSettings {
  std::string camName;
  int color = 0;
  unsigned size = 0;     // sent as two hexadecimal digits
  unsigned quality = 0;  // sent as two hexadecimal digits
  int hue = 0;
  int contrast = 0;
  int saturation = 0;
  int brightness = 0;
  std::string save = "NO";
};
std::string CameraSettingsPath(int serverId, int cameraId, const CameraSettings& settings);

// The camera list of a camera set: for each set bit i (0 to 5) the number i + 1, comma-separated
// ("1,3,4" for bits 0, 2 and 3); empty for an empty set.
std::string CameraList(uint32_t cameraSet);

// Percent-encodes every byte outside A-Z a-z 0-9 - _ . ~ (a query value that may hold anything).
std::string EncodeQueryValue(std::string_view text);

// One CGI request of the table above to `server` (host, port and login of a RequestTarget
// whose path is ignored). Same results as CgiQuery.
int QueryPath(const RequestTarget& server, std::string path, std::span<char> buffer);

}  // namespace qv::net
