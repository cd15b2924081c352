/*
 * Keeps the control's page parameters as texts in a fixed table of known names with defaults, and
 * turns them into typed ControlSettings. ControlProperties starts from the defaults, and Set and
 * Get find names case-insensitively; Interpret reads the texts through ToInt, IsTrue, FlipOf and
 * ParseTimePosition, falling back on fixed values where numbers are out of range. Rotation, dwell,
 * frame interval and per-camera values are read only when PreCamSet is true.
 */
#include "mirado/control/properties.h"

#include <cctype>
#include <climits>

namespace qv::control {
namespace {

struct PropertyDef {
  std::string_view name;
  // The text a property holds until a page sets it.
  std::string_view def;
};

// Exchange order: FrameInterval comes before DwellTime.
constexpr std::array<PropertyDef, kPropertyCount> kProperties{{
    {"ServerURL", "NULL"},     {"ServerID", "0"},          {"VoicePORT", "32001"},
    {"UserID", kNoParam},      {"UserPWD", kNoParam},      {"SvrToolbar", "TRUE"},
    {"CamToolbar", "TRUE"},    {"SvrStatusbar", "TRUE"},   {"CamStatusbar", "TRUE"},
    {"FuncREC", "TRUE"},       {"FuncDO", "TRUE"},         {"FuncBEEP", "TRUE"},
    {"FuncCAMCTRL", "TRUE"},   {"FuncPTZ", "TRUE"},        {"FuncABOUT", "TRUE"},
    {"FuncVIEW", "TRUE"},      {"FuncVOICE", "TRUE"},      {"FuncROTATE", "TRUE"},
    {"BgColor", "white"},      {"Border", "TRUE"},         {"MenuEnable", "TRUE"},
    {"TimeOut", "10"},         {"PreCamSet", "FALSE"},     {"RotateStart", "FALSE"},
    {"FrameInterval", "0"},    {"DwellTime", "3"},         {"CamSrc1", "NULL"},
    {"CamSrc2", "NULL"},       {"CamSrc3", "NULL"},        {"CamSrc4", "NULL"},
    {"CamSrc5", "NULL"},       {"CamSrc6", "NULL"},        {"HFlip1", "NULL"},
    {"HFlip2", "NULL"},        {"HFlip3", "NULL"},         {"HFlip4", "NULL"},
    {"HFlip5", "NULL"},        {"HFlip6", "NULL"},         {"VFlip1", "NULL"},
    {"VFlip2", "NULL"},        {"VFlip3", "NULL"},         {"VFlip4", "NULL"},
    {"VFlip5", "NULL"},        {"VFlip6", "NULL"},         {"TimeDisplay1", "NULL"},
    {"TimeDisplay2", "NULL"},  {"TimeDisplay3", "NULL"},   {"TimeDisplay4", "NULL"},
    {"TimeDisplay5", "NULL"},  {"TimeDisplay6", "NULL"},
}};

// Case-insensitive, so "serverurl" finds index 0; an unknown name gives -1, which makes Set return
// false and Get nullopt.
int IndexOf(std::string_view name) {
  for (int i = 0; i < kPropertyCount; ++i)
    if (EqualsNoCase(kProperties[i].name, name)) return i;
  return -1;
}

// Mirroring: "TRUE" mirrors, "FALSE" does not, anything else keeps the stored setting.
std::optional<bool> FlipOf(std::string_view text) {
  if (EqualsNoCase(text, "TRUE")) return true;
  if (EqualsNoCase(text, "FALSE")) return false;
  return std::nullopt;
}

}  // namespace

// Only "TRUE" in any case counts; "1" or "yes" are false.
bool IsTrue(std::string_view text) { return EqualsNoCase(text, "TRUE"); }

// Skips leading spaces, takes one optional sign and then digits, stopping at the first other
// character: "  -12abc" gives -12 and no digits give 0. The magnitude saturates at INT_MAX + 1, so
// "-2147483648" and anything lower give INT_MIN, while "99999999999" gives INT_MAX.
int ToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

// Names match case-insensitively; any other text gives nullopt.
std::optional<TimePosition> ParseTimePosition(std::string_view text) {
  if (EqualsNoCase(text, "TopLeft")) return TimePosition::TopLeft;
  if (EqualsNoCase(text, "TopRight")) return TimePosition::TopRight;
  if (EqualsNoCase(text, "BottomLeft")) return TimePosition::BottomLeft;
  if (EqualsNoCase(text, "BottomRight")) return TimePosition::BottomRight;
  return std::nullopt;
}

ControlProperties::ControlProperties() {
  for (int i = 0; i < kPropertyCount; ++i) values_[i] = kProperties[i].def;
}

// The value is stored without any check; its meaning is only judged by Interpret.
bool ControlProperties::Set(std::string_view name, std::string_view value) {
  const int i = IndexOf(name);
  if (i < 0) return false;
  values_[i] = value;
  return true;
}

std::optional<std::string_view> ControlProperties::Get(std::string_view name) const {
  const int i = IndexOf(name);
  if (i < 0) return std::nullopt;
  return std::string_view(values_[i]);
}

// at() throws std::out_of_range for an index outside 0..kPropertyCount - 1.
std::string_view ControlProperties::NameAt(int index) { return kProperties.at(index).name; }
std::string_view ControlProperties::DefaultAt(int index) { return kProperties.at(index).def; }

uint32_t FunctionMask(const ControlProperties& p) {
  static constexpr std::pair<std::string_view, uint32_t> kBits[] = {
      {"FuncCAMCTRL", mask::kCamCtrl}, {"FuncBEEP", mask::kBeep},   {"FuncDO", mask::kDo},
      {"FuncREC", mask::kRec},         {"FuncABOUT", mask::kAbout}, {"FuncVOICE", mask::kVoice},
      {"FuncROTATE", mask::kRotate},   {"FuncVIEW", mask::kView},   {"FuncPTZ", mask::kPtz},
  };
  uint32_t m = 0;
  for (const auto& [name, bits] : kBits)
    if (IsTrue(*p.Get(name))) m |= bits;
  return m;
}

ControlSettings Interpret(const ControlProperties& p) {
  auto get = [&](std::string_view name) { return *p.Get(name); };
  ControlSettings s;
  s.serverUrl = get("ServerURL");
  s.serverIndex = ToInt(get("ServerID"));
  // A ServerID outside 0..15, such as "16" or "-1", falls back to 0.
  if (s.serverIndex < 0 || s.serverIndex > 15) s.serverIndex = 0;
  s.voicePort = ToInt(get("VoicePORT"));
  s.userId = get("UserID");
  s.userPwd = get("UserPWD");
  s.serverToolbar = IsTrue(get("SvrToolbar"));
  s.cameraToolbar = IsTrue(get("CamToolbar"));
  s.serverStatusbar = IsTrue(get("SvrStatusbar"));
  s.cameraStatusbar = IsTrue(get("CamStatusbar"));
  s.functionMask = FunctionMask(p);
  // A toolbar is hidden whenever no function of its half of the mask is enabled, whatever
  // SvrToolbar or CamToolbar say.
  if ((s.functionMask & mask::kLowHalf) == 0) s.serverToolbar = false;
  if ((s.functionMask & mask::kHighHalf) == 0) s.cameraToolbar = false;
  s.whiteBackground = EqualsNoCase(get("BgColor"), "white");
  s.border = IsTrue(get("Border"));
  s.menuEnabled = IsTrue(get("MenuEnable"));
  // Seconds become milliseconds in 64 bits: "10" gives 10000, while "3000000" would be 3e9, beyond
  // an int, and gives 0.
  const long long timeout = static_cast<long long>(ToInt(get("TimeOut"))) * 1000;
  s.timeoutMs = timeout > INT_MAX || timeout < INT_MIN ? 0 : static_cast<int>(timeout);
  s.preCamSet = IsTrue(get("PreCamSet"));
  // Without PreCamSet the remaining fields keep the values ControlSettings starts with.
  if (!s.preCamSet) return s;
  s.rotateStart = IsTrue(get("RotateStart"));
  const long long dwell = static_cast<long long>(ToInt(get("DwellTime"))) * 1000;
  // A negative dwell falls back to 3000 ms and a too large one to INT_MAX.
  s.dwellMs = dwell < 0 ? 3000 : dwell > INT_MAX ? INT_MAX : static_cast<int>(dwell);
  // Integer division truncates: "250" gives 25 and "5" gives 0.
  s.wantedPause = ToInt(get("FrameInterval")) / 10;
  for (int n = 0; n < 6; ++n) {
    const std::string suffix = std::to_string(n + 1);
    // A TRUE CamSrcN puts camera n in slot n, and anything else leaves the slot as it was; flip
    // and time values that do not parse stay nullopt.
    if (IsTrue(get("CamSrc" + suffix))) s.cameraSlots[n] = n;
    s.hflip[n] = FlipOf(get("HFlip" + suffix));
    s.vflip[n] = FlipOf(get("VFlip" + suffix));
    s.timeDisplay[n] = ParseTimePosition(get("TimeDisplay" + suffix));
  }
  return s;
}

}  // namespace qv::control
