// PTZ control: whether a camera sits on a pan/tilt/zoom head (both server generations), single
// movement commands with their weight clamps, the keypad of the "PTZ weight" page, and the
// per-camera weight settings (`CPtzInfo`) with their stored form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mirado/device/device_link.h"

namespace qv::device {

inline constexpr std::string_view kMsgNoPtzDevice = "There is no PTZ device.";  // string 59193

struct CPtzInfo {
  int32_t maximum = 15;
  int32_t minimum = 3;
  int32_t weight = 5;  // the slider position
  bool operator==(const CPtzInfo&) const = default;
};

inline constexpr uint32_t kPtzStamp = 20030131;
inline constexpr std::size_t kPtzInfoSize = 20;

// Stored form: u32 20030131, u32 0, then maximum, minimum and weight, little-endian.
std::array<uint8_t, kPtzInfoSize> EncodePtzInfo(const CPtzInfo& info);
// Loading skips the first two words; nullopt when fewer than 20 bytes are given. Pure function.
std::optional<CPtzInfo> DecodePtzInfo(std::span<const uint8_t> bytes);

// One button of the keypad: its accessible name, the letter it sends ('\0': none) and the
// factor its weight is multiplied by.
struct PtzButton {
  std::string_view name;
  char letter;
  int factor;
};
// The keypad in the page's order: arrows (centre included), the outer ring, then zoom, focus,
// autopan and device power.
std::span<const PtzButton> PtzButtons();
// The button named `name` ("far up", "Zoom IN" ...), or null.
const PtzButton* FindPtzButton(std::string_view name);

// Weight limits of the two senders.
inline int ClampPageWeight(int weight) { return weight < 1 ? 1 : weight > 15 ? 15 : weight; }
inline int ClampScriptWeight(int weight) { return weight < 1 ? 1 : weight > 20 ? 20 : weight; }

// The answer of the PTZ pages: yes/no, and the message that says why not (empty when the
// answer needs none).
struct PtzAnswer {
  bool installed = false;
  std::string message;
};

// Reads "/asp-get/qvptzget.asp" of a newer server for camera index `camera` (0-5) of module
// `module`; `status` is the reply's. Pure function over outside input.
PtzAnswer ParseNewerPtzPage(int status, std::string_view body, int module, int camera);
// Reads "/cgi-bin/qvptzget.cgi" of an older server. Pure function over outside input.
PtzAnswer ParseOlderPtzPage(std::string_view body, int camera);

// Whether camera index `camera` (0-5) has a PTZ head; every reason for "no" that has a message
// is shown to the user. Blocks for up to two requests. Any thread.
bool IsPtzInstalled(const DeviceServer& server, int camera);

// Sends one command: `letter` to head `ptzId` with `weight` (clamped by the caller's rule).
// True when a reply came (its body is not interpreted). Any thread.
bool SendPtzCommand(const DeviceServer& server, int ptzId, char letter, int weight);

// The page's press of `button` for camera number `camera` (1-6) at slider `slider`: the weight is
// the slider times the button's factor, clamped to 1..15. False for the centre button (it sends
// nothing) or a failed request.
bool PressPtzButton(const DeviceServer& server, int camera, const PtzButton& button, int slider);

// The page's apply: the slider becomes the weight, the slider's range the minimum and maximum.
void ApplyPtzPage(CPtzInfo& info, int slider, int rangeMin, int rangeMax);

}  // namespace qv::device
