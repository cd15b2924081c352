/*
 * Converts SessionSettings to archive bytes and back, and loads and saves the settings file.
 * Encoding writes the objects in a fixed order. Decoding reads that same order through helpers
 * that range-check each value and record the first failure in the reader. The decoder also
 * requires exactly six cameras and six outputs, and rejects trailing bytes. Loading falls back to
 * defaults when the file is absent or damaged. Saving encodes the settings and writes the file
 * atomically.
 */
#include "mirado/record/session_settings.h"

#include "common/log.h"
#include "common/platform/atomic_file.h"
#include "common/platform/platform_error.h"
#include "common/archive.h"

namespace qv::record {

namespace {

// Every BeginObject on both the write and read side uses this schema number, so the two sides must
// change together.
constexpr uint16_t kSchema = 1;

void WriteConditions(ArchiveWriter& w, const std::vector<CQvCondition>& list) {
  // Lists longer than kMaxConditions are cut to their first 64 entries. This is the same limit
  // ReadConditions passes to Count.
  w.U32(static_cast<uint32_t>(std::min(list.size(), kMaxConditions)));
  for (std::size_t i = 0; i < list.size() && i < kMaxConditions; ++i) w.Bytes(EncodeCondition(list[i]));
}

bool ReadConditions(ArchiveReader& r, std::vector<CQvCondition>& list) {
  uint32_t n = 0;
  if (!r.Count(n, kMaxConditions, kConditionSize, "condition")) return false;
  // The list is cleared only after the count is accepted, so a bad count leaves the previous
  // entries. A failure later in the loop leaves a partial list, but DecodeSessionSettings then
  // discards the whole result.
  list.clear();
  for (uint32_t i = 0; i < n; ++i) {
    ConditionBytes b{};
    if (!r.Bytes(b)) return false;
    list.push_back(*DecodeCondition(b));
  }
  return true;
}

// Reads an i32 and rejects values outside [lo, hi] by failing the reader with the field and value.
// For example, 7 for pre-alarm gives "pre-alarm 7 out of range". `v` is left unchanged on failure.
bool ReadInt(ArchiveReader& r, int& v, int lo, int hi, const char* what) {
  int32_t x = 0;
  if (!r.I32(x)) return false;
  if (x < lo || x > hi) return r.Fail(std::string(what) + " " + std::to_string(x) + " out of range");
  v = x;
  return true;
}

bool ReadFlag(ArchiveReader& r, bool& v) {
  uint32_t x = 0;
  if (!r.U32(x)) return false;
  // Any nonzero word reads as true; the encoder writes a bool as 0 or 1.
  v = x != 0;
  return true;
}

// The reads follow the encoder's field order exactly. Pre-alarm and post-alarm use 0 to 5, as
// CheckAlarmFrames does, and speed uses 0 to 29, one value per NTSC speed entry. The area count is
// limited to kMaxMotionAreas, at 16 bytes (four i32) per area.
bool ReadCamera(ArchiveReader& r, CameraSettings& c) {
  uint32_t areas = 0;
  if (!r.BeginObject("CRecordInfo", kSchema) || !ReadFlag(r, c.manual) ||
      !ReadInt(r, c.record.preAlarm, 0, 5, "pre-alarm") || !ReadInt(r, c.record.postAlarm, 0, 5, "post-alarm") ||
      !ReadInt(r, c.record.speed, 0, 29, "recording speed") || !ReadFlag(r, c.localMotion) ||
      !ReadInt(r, c.motion.sensitivity, 0, 100, "sensitivity") || !ReadInt(r, c.motion.interval, 0, 15, "interval") ||
      !r.Count(areas, kMaxMotionAreas, 16, "area"))
    return false;
  // Resizing first lets each area be filled in place. Every bound must lie within 0 to 100.
  c.motion.areas.resize(areas);
  for (MotionArea& a : c.motion.areas)
    for (int* v : {&a.left, &a.top, &a.right, &a.bottom})
      if (!ReadInt(r, *v, 0, 100, "area bound")) return false;
  return ReadConditions(r, c.record.conditions);
}

}  // namespace

// No values are range-checked here, only counts are capped. Values the decoder would reject can
// therefore still be written.
std::vector<uint8_t> EncodeSessionSettings(const SessionSettings& s) {
  ArchiveWriter w;
  w.U32(kSessionSettingsVersion);
  w.BeginObject("CSessionSettings", kSchema);
  // `cameras` is a std::array, so this count is always 6, which is what the decoder demands.
  w.U32(static_cast<uint32_t>(s.cameras.size()));
  for (const CameraSettings& c : s.cameras) {
    w.BeginObject("CRecordInfo", kSchema);
    w.U32(c.manual);
    w.I32(c.record.preAlarm);
    w.I32(c.record.postAlarm);
    w.I32(c.record.speed);
    w.U32(c.localMotion);
    w.I32(c.motion.sensitivity);
    w.I32(c.motion.interval);
    const std::size_t areas = std::min(c.motion.areas.size(), kMaxMotionAreas);
    w.U32(static_cast<uint32_t>(areas));
    for (std::size_t i = 0; i < areas; ++i)
      for (int v : {c.motion.areas[i].left, c.motion.areas[i].top, c.motion.areas[i].right, c.motion.areas[i].bottom})
        w.I32(v);
    WriteConditions(w, c.record.conditions);
  }
  w.BeginObject("CDoInfo", kSchema);
  w.U32(s.relayControlMask);
  w.U32(static_cast<uint32_t>(s.relays.size()));
  for (const AlarmOutputSettings& o : s.relays) {
    w.I32(o.holdSeconds);
    WriteConditions(w, o.conditions);
  }
  w.BeginObject("CBeepInfo", kSchema);
  w.U32(s.beepEnabled);
  w.I32(s.beep.holdSeconds);
  WriteConditions(w, s.beep.conditions);
  return w.bytes();
}

Result<SessionSettings> DecodeSessionSettings(std::span<const uint8_t> bytes) {
  ArchiveReader r(bytes);
  SessionSettings s;
  uint32_t version = 0, cameras = 0, outputs = 0;
  // Turns the reader's recorded error text into a kErrFormat result.
  auto fail = [&r] { return MakeError(platform::kErrFormat, r.error()); };
  if (!r.U32(version)) return fail();
  if (version != kSessionSettingsVersion)
    return MakeError(platform::kErrFormat, "version " + std::to_string(version) + " (expected 1)");
  if (!r.BeginObject("CSessionSettings", kSchema) || !r.U32(cameras)) return fail();
  // The comma operator first records the message in the reader, then returns fail(), which reports
  // that message.
  if (cameras != s.cameras.size()) return r.Fail("camera count " + std::to_string(cameras)), fail();
  for (CameraSettings& c : s.cameras)
    if (!ReadCamera(r, c)) return fail();
  if (!r.BeginObject("CDoInfo", kSchema) || !r.U32(s.relayControlMask) || !r.U32(outputs)) return fail();
  if (outputs != s.relays.size()) return r.Fail("output count " + std::to_string(outputs)), fail();
  for (AlarmOutputSettings& o : s.relays)
    if (!ReadInt(r, o.holdSeconds, 0, 86400, "hold time") || !ReadConditions(r, o.conditions)) return fail();
  if (!r.BeginObject("CBeepInfo", kSchema) || !ReadFlag(r, s.beepEnabled) ||
      !ReadInt(r, s.beep.holdSeconds, 0, 86400, "hold time") || !ReadConditions(r, s.beep.conditions))
    return fail();
  // Trailing bytes are rejected so that extra data after a valid record is not silently accepted.
  if (r.remaining() != 0) return MakeError(platform::kErrFormat, std::to_string(r.remaining()) + " bytes after the end");
  return s;
}

SessionSettings LoadSessionSettings(const std::filesystem::path& file, platform::UiSink& ui) {
  auto content = platform::ReadWholeFile(file);
  // A file that cannot be read, including a missing one, quietly yields the defaults.
  if (!content) return {};
  auto decoded = DecodeSessionSettings(std::span(reinterpret_cast<const uint8_t*>(content->data()), content->size()));
  if (decoded) return std::move(*decoded);
  std::filesystem::path bad = file;
  bad += ".bad";
  std::error_code ec;
  // The error_code overload keeps a failed rename from throwing; its result is not checked.
  std::filesystem::rename(file, bad, ec);
  const std::string text = "The session settings file " + file.string() + " is damaged (" + decoded.error().message +
                           "). It was kept as " + bad.string() + " and the default settings are used.";
  Logger("settings").Error(text);
  ui.ShowMessage(text, "Settings", platform::kMbOk | platform::kMbIconWarning);
  // A damaged file never contributes partial values; the caller always gets a fresh default
  // object.
  return {};
}

Result<void> SaveSessionSettings(const std::filesystem::path& file, const SessionSettings& s) {
  const auto bytes = EncodeSessionSettings(s);
  // Kept beside the server's logins and read by nobody else: its owner alone may read it.
  return platform::WriteFileAtomically(file, bytes, platform::FileAccess::kOwnerOnly);
}

}  // namespace qv::record
