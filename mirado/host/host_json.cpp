/*
 * Builds the JSON texts and picture heads the host sends to a page, with nlohmann::json for
 * everything except the per-picture info, which is written by hand. Every text goes through Dump,
 * which writes compact JSON and replaces invalid UTF-8 instead of throwing, so an 8-bit text from
 * the control cannot abort a send. Helpers turn button lists, camera views, the session phase, a
 * message box's icon bits and answer codes into the names the page reads. Each public builder
 * wraps one message shape under its "type" field.
 */
#include "mirado/host/host_json.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace qv::host {
namespace {

using nlohmann::json;

// Texts of the control are 8-bit; anything that is not valid UTF-8 is replaced, never thrown on.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Each button becomes one object, in the order the control gave them.
json Buttons(const std::vector<control::ButtonState>& buttons) {
  json out = json::array();
  for (const auto& b : buttons)
    out.push_back({{"id", b.id}, {"tooltip", b.tooltip}, {"visible", b.visible}, {"enabled", b.enabled},
                   {"checked", b.checked}});
  return out;
}

// The time position enum goes out as its number, not as a name.
json Camera(const control::CameraViewState& c) {
  return {{"camera", c.camera},
          {"on", c.on},
          {"x", c.x},
          {"y", c.y},
          {"width", c.width},
          {"height", c.height},
          {"title", c.title},
          {"toolbarVisible", c.toolbarVisible},
          {"statusVisible", c.statusVisible},
          {"statusName", c.statusName},
          {"statusRate", c.statusRate},
          {"statusSize", c.statusSize},
          {"buttons", Buttons(c.buttons)},
          {"recording", c.recording},
          {"mirrorH", c.mirrorH},
          {"mirrorV", c.mirrorV},
          {"timePosition", static_cast<int>(c.timePosition)}};
}

const char* PhaseName(control::SessionPhase phase) {
  switch (phase) {
    case control::SessionPhase::Starting: return "starting";
    case control::SessionPhase::Running: return "running";
    case control::SessionPhase::Failed: return "failed";
    case control::SessionPhase::Stopped: return "stopped";
  }
  // Reached only for a value outside the four phases.
  return "unknown";
}

const char* IconName(unsigned style) {
  // Only the bits under kMbIconMask are compared; a style with none of the four icons gives an
  // empty name.
  switch (style & platform::kMbIconMask) {
    case platform::kMbIconError: return "error";
    case platform::kMbIconQuestion: return "question";
    case platform::kMbIconWarning: return "warning";
    case platform::kMbIconInformation: return "information";
    default: return "";
  }
}

// An answer code not listed here is labelled "?".
const char* ButtonLabel(int answer) {
  switch (answer) {
    case platform::kIdOk: return "OK";
    case platform::kIdCancel: return "Cancel";
    case platform::kIdAbort: return "Abort";
    case platform::kIdRetry: return "Retry";
    case platform::kIdIgnore: return "Ignore";
    case platform::kIdYes: return "Yes";
    case platform::kIdNo: return "No";
    default: return "?";
  }
}

}  // namespace

std::string StateJson(const control::MainFrameState& s) {
  json panes = json::array();
  for (const auto& p : s.panes) panes.push_back({{"name", p.name}, {"text", p.text}, {"icon", p.icon}});
  json cameras = json::array();
  for (const auto& c : s.cameras) cameras.push_back(Camera(c));
  // Eight bytes hold '#', six hex digits and the terminator; the mask keeps it to six digits, e.g.
  // 0x12ABCDEF prints as "#abcdef".
  char background[8];
  std::snprintf(background, sizeof background, "#%06x", s.background & 0xFFFFFFu);
  json frame = {{"width", s.width},
                {"height", s.height},
                {"background", background},
                {"border", s.border},
                {"menuEnabled", s.menuEnabled},
                {"serverToolbarVisible", s.serverToolbarVisible},
                {"statusBarVisible", s.statusBarVisible},
                {"session", {{"x", s.sessionX}, {"y", s.sessionY}, {"width", s.sessionWidth}, {"height", s.sessionHeight}}},
                {"toolbar", Buttons(s.toolbar)},
                {"frameRates", s.frameRates},
                {"frameRateChoice", s.frameRateChoice},
                {"dwellTimes", s.dwellTimes},
                {"dwellChoice", s.dwellChoice},
                {"panes", std::move(panes)},
                {"cameras", std::move(cameras)},
                {"singleCamera", s.singleCamera},
                {"rotating", s.rotating},
                {"phase", PhaseName(s.phase)},
                {"serverName", s.serverName},
                {"revision", s.revision},
                {"freeFrameBuffers", s.freeFrameBuffers}};
  return Dump({{"type", "state"}, {"frame", std::move(frame)}});
}

std::string CreatedJson(bool ok, std::string_view text) {
  return Dump({{"type", "created"}, {"ok", ok}, {"text", text}});
}

std::string ResultJson(int64_t id, int value) { return Dump({{"type", "result"}, {"id", id}, {"value", value}}); }

std::string ResultErrorJson(int64_t id, std::string_view error) {
  return Dump({{"type", "result"}, {"id", id}, {"error", error}});
}

std::string ErrorJson(std::string_view text) { return Dump({{"type", "error"}, {"text", text}}); }

std::string ToneJson(int frequencyHz, int durationMs) {
  return Dump({{"type", "tone"}, {"frequency", frequencyHz}, {"duration", durationMs}});
}

std::string MessageBoxJson(int64_t id, std::string_view text, std::string_view caption, unsigned style) {
  json buttons = json::array();
  // One button per answer ButtonAnswers yields for the style, each carrying its code so the page's
  // answer can name it.
  for (int answer : platform::ButtonAnswers(style)) buttons.push_back({{"answer", answer}, {"label", ButtonLabel(answer)}});
  return Dump({{"type", "message"},
               {"id", id},
               {"text", text},
               {"caption", caption},
               {"icon", IconName(style)},
               {"buttons", std::move(buttons)},
               {"default", platform::DefaultAnswer(style)}});
}

std::string LoginJson(int64_t id, const platform::LoginRequest& r) {
  return Dump({{"type", "login"},   {"id", id},         {"caption", r.caption},  {"editServer", r.editServer},
               {"serverName", r.serverName}, {"address", r.address}, {"port", r.port}, {"user", r.user},
               {"offerRemember", r.offerRemember}});
}

std::string StreamKeyJson(int64_t id, const platform::StreamKeyRequest& r) {
  return Dump({{"type", "streamkey"}, {"id", id}, {"caption", r.caption}, {"serverName", r.serverName}});
}

std::string SaveAsJson(int64_t id, const platform::SaveAsRequest& r) {
  return Dump({{"type", "saveas"},
               {"id", id},
               {"caption", r.caption},
               {"defaultExtension", r.defaultExtension},
               {"filter", r.filter},
               {"initialFolder", r.initialFolder},
               {"initialName", r.initialName}});
}

std::string CancelQuestionJson(int64_t id) { return Dump({{"type", "cancel"}, {"id", id}}); }

std::string DialogJson(int64_t id, const control::DialogRequest& r) {
  // Parsed without exceptions: an invalid model text comes back discarded and is replaced by an
  // empty object, so the dialog message still goes out.
  json model = json::parse(r.model, nullptr, /*allow_exceptions=*/false);
  if (model.is_discarded()) model = json::object();
  return Dump({{"type", "dialog"}, {"id", id}, {"kind", r.kind}, {"title", r.title}, {"model", std::move(model)}});
}

std::string CloseDialogJson(std::string_view kind) { return Dump({{"type", "closedialog"}, {"kind", kind}}); }

// Written by hand: one goes out with every picture, and a JSON object here costs more than the
// rest of the picture's way through the host. Numbers and truth values only, and one text that
// is escaped like any other.
void PictureHead(const control::PictureInfo& i, std::vector<uint8_t>& out) {
  std::string info;
  info.reserve(320);
  // The first key opens the brace, so the first call must be number; truth always writes a leading
  // comma and relies on a number before it.
  auto number = [&](const char* key, int64_t v) {
    info += info.empty() ? "{\"" : ",\"";
    info += key;
    info += "\":";
    char digits[24];
    // 24 bytes hold any int64_t, at most 19 digits and a sign.
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    info.append(digits, end);
  };
  auto truth = [&](const char* key, bool v) {
    info += ",\"";
    info += key;
    info += v ? "\":true" : "\":false";
  };
  number("jpegWidth", i.jpegWidth);
  number("jpegHeight", i.jpegHeight);
  number("width", i.width);
  number("height", i.height);
  truth("doubleLines", i.doubleLines);
  truth("oneField", i.oneField);
  truth("halveWidth", i.halveWidth);
  truth("mirrorH", i.mirrorH);
  truth("mirrorV", i.mirrorV);
  number("timePosition", static_cast<int>(i.timePosition));
  info += ",\"timeText\":";
  // Dump of a string yields a quoted, escaped JSON string, so the time text cannot break the
  // object.
  info += Dump(i.timeText);
  number("timeX", i.timeX);
  number("timeY", i.timeY);
  number("sequence", static_cast<int64_t>(i.sequence));
  info += '}';
  // The length field is two bytes, so the info is capped at 0xFFFF bytes; e.g. 300 bytes give byte
  // 2 = 44 and byte 3 = 1 (44 + 1 × 256).
  const std::size_t infoLength = std::min<std::size_t>(info.size(), 0xFFFF);
  out.resize(4 + infoLength);
  out[0] = 1;
  // The camera number is narrowed to one byte; the caller passes 1-6.
  out[1] = static_cast<uint8_t>(i.camera);
  out[2] = static_cast<uint8_t>(infoLength & 0xFF);
  out[3] = static_cast<uint8_t>(infoLength >> 8);
  std::copy_n(info.data(), infoLength, out.begin() + 4);
}

}  // namespace qv::host
