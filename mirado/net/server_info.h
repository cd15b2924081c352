// What a video server is and what the user may do on it: the login (asking the user when the
// server refuses), the system information, the rights per camera, the server name and the
// camera names. Every query is one request of http.h. Runs on the user-interface thread while
// a session starts; every message goes to the NetUi.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "mirado/net/jpeg_restore.h"
#include "mirado/net/net_ui.h"

namespace qv::net {

// Camera bit masks, bit i = camera i + 1.
struct CameraRights {
  uint32_t view = 0;
  uint32_t ptz = 0;
  uint32_t relay = 0;
  uint32_t fourth = 0;
  bool operator==(const CameraRights&) const = default;
};
inline constexpr uint32_t kAllCameras = 0x3F;

// The login of a session: sent with every request; the stream key guards pictures of table
// modes 2 and 3.
struct Login {
  std::string user;
  std::string password;
  StreamKey streamKey{};
};

struct ServerInfo {
  uint32_t model = 0;
  uint32_t kernelVersion = 0;  // 0x300 and above: a newer server
  std::string osType;          // read from newer servers only; "LINUX" selects its table rule
  int cameraCount = 0;
  int inputCount = 0;
  int outputCount = 0;
  std::string videoStandard;   // "NTSC" or another standard
  std::string serialNumber;
  std::string serverId;        // six characters from the serial number
  std::string timeZone;
  std::string serverName = "QuvaSCOPE";
  CameraRights rights;
  bool rootLogin = false;
  bool loggedIn = false;       // a user name was sent
};

inline constexpr uint32_t kNewerKernel = 0x300;

// What the session start hands in.
struct ServerQuery {
  std::string serverAddress;  // [user[:password]@]host[:port]
  int serverIndex = 0;
  int connectTestMs = 0;      // `TimeOut` property: 1 to 9,999 tests the connection first
};

// The result: the information, the login now in force, and the login the user asked to keep.
struct ServerQueryResult {
  ServerInfo info;
  Login login;
  std::optional<LoginAnswer> toRemember;
};

// Runs the server information sequence with `stored` as the stored login (a login in the
// address takes its place). Fails (code -1, the message already shown to the user where the
// product shows one) on a missing or unparsable address, a failed connection test or query, a
// login refused after the rounds, a reply without "Model=", or a camera count outside 1 to 6.
Result<ServerQueryResult> QueryServerInfo(const ServerQuery& query, const Login& stored, NetUi& ui);

// Decodes the four "PROPERTY" values of the rights page for `serverIndex`. Pure function.
CameraRights DecodeRights(const uint32_t (&property)[4], int serverIndex);

// The six-character server id from a serial number (characters 9, 10, 12, 13, 15, 16); empty
// when the serial number is shorter than 17 characters.
std::string ServerIdFromSerial(std::string_view serial);

// The name of camera `cameraIndex` (0-5): "Camera n" on older servers; on newer ones "CAM i",
// replaced by the "CAMNAME=" of "/asp-get/qvcamget.asp" when the page answers 200.
std::string QueryCameraName(const std::string& serverAddress, const Login& login, int serverIndex,
                            int cameraIndex, uint32_t kernelVersion, NetUi& ui);

}  // namespace qv::net
