// The session settings file ("<server folder>.wscf" in the configuration folder): the cameras'
// recording settings and condition lists, their motion detection settings, and the relay output
// and beep settings with their condition lists. Read at the session's start, written when it
// stops, in the persistent-object archive format:
//
//   u32 version (1)
//   "CSessionSettings" object: u32 camera count (6), then per camera a "CRecordInfo" object,
//   then a "CDoInfo" object, then a "CBeepInfo" object.
//   CRecordInfo: u32 manual flag, i32 pre-alarm, i32 post-alarm, i32 speed, u32 local motion flag,
//     i32 sensitivity, i32 interval, u32 area count (at most 8), 4 x i32 per area,
//     then a condition list.
//   CDoInfo: u32 control mask, u32 output count (6), per output i32 hold seconds and a condition list.
//   CBeepInfo: u32 enabled flag, i32 hold seconds, a condition list.
//   A condition list: u32 count (at most 64), then 232 bytes per condition.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/ui_sink.h"
#include "common/result.h"
#include "mirado/record/condition.h"
#include "mirado/record/motion_det.h"
#include "mirado/record/record_decision.h"

namespace qv::record {

inline constexpr uint32_t kSessionSettingsVersion = 1;
inline constexpr std::size_t kMaxConditions = 64;
inline constexpr std::size_t kMaxMotionAreas = 8;

struct CameraSettings {
  RecordSettings record;
  bool manual = false;
  bool localMotion = false;
  MotionSettings motion;
  bool operator==(const CameraSettings&) const = default;
};

struct AlarmOutputSettings {
  int holdSeconds = 0;  // "Post-Alarm:" in seconds
  std::vector<CQvCondition> conditions;
  bool operator==(const AlarmOutputSettings&) const = default;
};

struct SessionSettings {
  std::array<CameraSettings, 6> cameras;
  uint32_t relayControlMask = 0;  // bit i - 1: output i may be driven; bit 6: the beep
  std::array<AlarmOutputSettings, 6> relays;
  bool beepEnabled = false;
  AlarmOutputSettings beep;
  bool operator==(const SessionSettings&) const = default;
};

// The file's bytes. Pure function.
std::vector<uint8_t> EncodeSessionSettings(const SessionSettings& s);
// Reads bytes from outside; every count and value is checked (kErrFormat saying what and where).
// Pure function.
Result<SessionSettings> DecodeSessionSettings(std::span<const uint8_t> bytes);

// "<configFolder>/<serverFolder>.wscf". Pure function.
inline std::filesystem::path SessionSettingsPath(const std::filesystem::path& configFolder, std::string_view serverFolder) {
  return configFolder / (std::string(serverFolder) + ".wscf");
}

// Reads `file`: defaults when it does not exist; a damaged file is reported through `ui`, kept
// as "<file>.bad" and replaced by the defaults (never partly trusted). Any thread.
SessionSettings LoadSessionSettings(const std::filesystem::path& file, platform::UiSink& ui);
// Writes `file` through a temporary file and a rename. Any thread.
Result<void> SaveSessionSettings(const std::filesystem::path& file, const SessionSettings& s);

}  // namespace qv::record
