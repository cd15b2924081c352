// The control's 50 persistent properties: text values with their defaults, set from the page's
// <param> tags, and their interpretation into the settings the main frame starts with.
// Every comparison of property text ignores case. Pure code; no threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text_compare.h"
#include "mirado/control/control.h"

namespace qv::control {

inline constexpr int kPropertyCount = 50;
inline constexpr std::string_view kNoParam = "_no_parm_";

// Function mask bits added by each function property.
namespace mask {
inline constexpr uint32_t kCamCtrl = 0x1;
inline constexpr uint32_t kBeep = 0x1000A;
inline constexpr uint32_t kDo = 0x1000C;
inline constexpr uint32_t kRec = 0x330030;
inline constexpr uint32_t kAbout = 0x40;
inline constexpr uint32_t kVoice = 0x100;
inline constexpr uint32_t kRotate = 0x200;
inline constexpr uint32_t kView = 0x40000;
inline constexpr uint32_t kPtz = 0x80000;
// Tests used elsewhere.
inline constexpr uint32_t kRecRelayBeep = 0x33003E;  // the disk manager and the settings file
inline constexpr uint32_t kCameraAux = 0x37003E;     // JS_OpenCameraAux
inline constexpr uint32_t kLowHalf = 0xFFFF;         // server toolbar
inline constexpr uint32_t kHighHalf = 0xFFFF0000;    // camera toolbar
}  // namespace mask

using qv::EqualsNoCase;  // case-blind text comparison
// "TRUE" in any case.
bool IsTrue(std::string_view text);
// Decimal conversion as the C library's atoi: leading blanks, an optional sign, then digits up
// to the first non-digit; no digits give 0; values beyond 32 bits are clamped.
int ToInt(std::string_view text);
// "TopLeft", "TopRight", "BottomLeft", "BottomRight" in any case; nullopt for other text.
std::optional<TimePosition> ParseTimePosition(std::string_view text);

// The property texts, in exchange order (the order of the table of properties).
class ControlProperties {
 public:
  ControlProperties();  // every property at its default

  // Sets the property `name` (any case). False, changing nothing, for an unknown name.
  bool Set(std::string_view name, std::string_view value);
  // The text of a property (any case); nullopt for an unknown name.
  std::optional<std::string_view> Get(std::string_view name) const;

  static std::string_view NameAt(int index);     // 0..49 in exchange order
  static std::string_view DefaultAt(int index);
  std::string_view ValueAt(int index) const { return values_[index]; }

 private:
  std::array<std::string, kPropertyCount> values_;
};

// What the main frame makes of the properties when its window is created.
struct ControlSettings {
  std::string serverUrl = "NULL";
  int serverIndex = 0;        // 0..15
  int voicePort = 32001;
  std::string userId{kNoParam};
  std::string userPwd{kNoParam};
  bool serverToolbar = true;  // after the function-mask rule
  bool cameraToolbar = true;
  bool serverStatusbar = true;
  bool cameraStatusbar = true;
  uint32_t functionMask = 0;
  bool whiteBackground = true;
  bool border = true;
  bool menuEnabled = true;
  int timeoutMs = 10000;      // the connection test runs only for 1..9,999
  bool preCamSet = false;
  bool rotateStart = false;
  int dwellMs = 3000;
  int wantedPause = 0;        // tens of ms
  std::array<int, 6> cameraSlots{-1, -1, -1, -1, -1, -1};  // camera index, -1 = empty
  // Per camera, only with PreCamSet: nullopt keeps the camera's stored setting.
  std::array<std::optional<bool>, 6> hflip{}, vflip{};
  std::array<std::optional<TimePosition>, 6> timeDisplay{};
};

// The function mask of the nine function properties.
uint32_t FunctionMask(const ControlProperties& props);

// Interprets every property as the main frame does before its session starts.
ControlSettings Interpret(const ControlProperties& props);

}  // namespace qv::control
