/*
 * Reads, parses and writes one camera's settings over the server's transport. RootLogin tests a
 * root password by reading camera 1's settings with root credentials and writing them back, and
 * adopts the credentials only when both steps succeed.
 */
#include "mirado/device/camera_settings.h"

#include "mirado/device/device_messages.h"
#include "mirado/net/kv_reply.h"

namespace qv::device {

std::optional<net::CameraSettings> ParseCameraSettings(std::string_view body) {
  net::CameraSettings s;
  // The camera name is required, quoted and at most 128 characters; without it the whole reply is
  // rejected.
  auto name = net::ReadQuoted(body, "CamName=", net::QuoteEnd::Quote, 128);
  if (!name) return std::nullopt;
  s.camName = std::move(*name);
  struct Field {
    const char* key;
    int* out;
  };
  int size = 0, quality = 0;
  const Field fields[] = {{"Color=", &s.color}, {"Size=", &size},          {"Quality=", &quality},
                          {"Hue=", &s.hue},     {"Saturation=", &s.saturation}, {"Contrast=", &s.contrast},
                          {"Brightness=", &s.brightness}};
  for (const Field& f : fields) {
    // Every listed key is required; a missing key, or a value outside -0x7FFFFFFF..0x7FFFFFFF,
    // rejects the reply.
    const auto v = ReplyNumber(body, f.key);
    if (!v || *v < -0x7FFFFFFF || *v > 0x7FFFFFFF) return std::nullopt;
    *f.out = static_cast<int>(*v);
  }
  // Only the low byte of each is kept: Size=300 gives 44 and Quality=-1 gives 255.
  s.size = static_cast<unsigned>(size) & 0xFFu;
  s.quality = static_cast<unsigned>(quality) & 0xFFu;
  s.save = "NO";
  return s;
}

Result<net::CameraSettings> ReadCameraSettings(const DeviceServer& server, int camera, const Credentials& login) {
  const auto reply = server.transport->Get(net::CameraInfoPath(server.moduleNumber, camera), login);
  if (!reply) return MakeError(-1, "the server did not answer the camera query");
  // Both 200 and 204 count as answered; the body must still carry every setting.
  if (reply->status != 200 && reply->status != 204)
    return MakeError(-2, "the camera query was answered with status " + std::to_string(reply->status));
  auto parsed = ParseCameraSettings(reply->body);
  if (!parsed) return MakeError(-3, "the camera query's reply lacks a setting");
  return std::move(*parsed);
}

bool WriteCameraSettings(const DeviceServer& server, int camera, const net::CameraSettings& settings,
                         const Credentials& login) {
  const auto reply = server.transport->Get(net::CameraSettingsPath(server.moduleNumber, camera, settings), login);
  // A write counts only when the reply has status 200; 204 or no reply gives false.
  return reply && reply->status == 200;
}

RootLoginResult RootLogin(DeviceServer& server, std::string_view password) {
  // The checks run in this order, each showing its own message, and none of them sends a request.
  if (server.newer()) {
    server.Show(msg::kRootDialogBug);
    return RootLoginResult::kNewerServer;
  }
  if (server.login.user == "root") {
    server.Show(msg::kAlreadyRoot);
    return RootLoginResult::kAlreadyRoot;
  }
  if (password.size() > kMaxRootPassword) {
    server.Show(msg::kPasswordTooLong);
    return RootLoginResult::kTooLong;
  }
  const Credentials root{"root", std::string(password)};
  // The values just read are written back, so the test is the write being accepted with root
  // credentials.
  auto settings = ReadCameraSettings(server, 1, root);
  if (!settings || !WriteCameraSettings(server, 1, *settings, root)) {
    server.Show(msg::kInvalidPassword);
    return RootLoginResult::kInvalid;
  }
  // The session's login changes only after both the read and the write succeed.
  server.login = root;
  server.Show(msg::kAuthorized);
  return RootLoginResult::kAuthorized;
}

}  // namespace qv::device
