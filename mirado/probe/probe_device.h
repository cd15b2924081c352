// The probe's device commands: one request each through the control's device code (PTZ check
// and command, relay outputs, relay release, camera settings, root login of older servers),
// printing the result, or the message the control would show, for installers at a terminal.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace qv::probe {

// Exit code of a device command that failed (0 only on success).
inline constexpr int kExitDevice = 7;

struct DeviceOptions {
  std::string user;            // login of the requests (a login in the address wins)
  std::string password;
  bool ptzCheck = false;
  std::string ptz;             // CAMERA:LETTER:WEIGHT
  bool relays = false;
  int release = 0;             // output 1-6
  int cameraSettings = 0;      // camera 1-6
  std::optional<std::string> rootLogin;

  bool any() const {
    return ptzCheck || !ptz.empty() || relays || release || cameraSettings || rootLogin.has_value();
  }
};

// Adds the options above to the probe's command line.
void AddDeviceOptions(CLI::App& app, DeviceOptions& d);

// Runs the one device command given: the server information first (exit 6 when it fails), then
// the command (exit 7 when it fails). Results go to `out`, messages to `err`.
int RunDeviceCommand(const std::string& address, int serverId, const DeviceOptions& d, std::FILE* out,
                     std::FILE* err);

}  // namespace qv::probe
