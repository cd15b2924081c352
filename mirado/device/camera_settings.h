// The camera picture settings on the server (read with the camera query, written through
// "/cgi-admin/qvcamset.cgi" with the root login) and the root login of older servers, which
// proves the password by reading camera 1's settings as root and writing them back unchanged
// with Save=NO.
#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"
#include "mirado/device/device_link.h"
#include "mirado/net/cgi_paths.h"

namespace qv::device {

inline constexpr std::size_t kMaxRootPassword = 35;  // 36 characters or more are refused

// The eight values of a camera query reply: the name in double quotes after "CamName=", the
// numbers after "Color=", "Size=", "Quality=", "Hue=", "Saturation=", "Contrast=",
// "Brightness=". nullopt when one is missing. Save is "NO". Pure function over outside input.
std::optional<net::CameraSettings> ParseCameraSettings(std::string_view body);

// Reads camera `camera`'s (1-6) settings with `login`. Errors: -1 no reply, -2 a status other
// than 200 or 204, -3 a reply without the eight values. Any thread.
Result<net::CameraSettings> ReadCameraSettings(const DeviceServer& server, int camera, const Credentials& login);
// Writes them with `login` (root); true when the server answered 200. Any thread.
bool WriteCameraSettings(const DeviceServer& server, int camera, const net::CameraSettings& settings,
                         const Credentials& login);

enum class RootLoginResult { kAuthorized, kAlreadyRoot, kTooLong, kInvalid, kNewerServer };

// The "Are you root?" dialog's "Submit password" for servers below 0x300: checks and proves the
// password, shows the result's message ("Authorized!", "Invalid password!" ...) and on success
// makes root with this password the login of `server`. On a newer server it only shows the
// message that the dialog should not have opened. UI thread.
RootLoginResult RootLogin(DeviceServer& server, std::string_view password);

}  // namespace qv::device
