/*
 * Works out whether a camera has a PTZ head and sends its movement commands. On a newer server
 * IsPtzInstalled first probes qvdioget.asp for a module that is not built in and then reads
 * qvptzget.asp; on an older server it reads the PTZ info CGI. The pure Parse* functions turn a
 * reply into a PtzAnswer, and only IsPtzInstalled shows its message. Keypad presses turn the
 * slider into a clamped weight. The weight settings are stored as a fixed 20-byte record.
 */
#include "mirado/device/ptz.h"

#include <cstdio>

#include "common/byte_order.h"
#include "mirado/device/device_messages.h"
#include "mirado/net/cgi_paths.h"

namespace qv::device {
namespace {

// The outer ring reuses the arrow letters with factor 3, e.g. "far up" at slider 4 sends '8' with
// weight 12, and at slider 6 its 18 is clamped to 15.
constexpr PtzButton kButtons[] = {
    {"upper left", '7', 1}, {"up", '8', 1},        {"upper right", '9', 1}, {"left", '4', 1},
    {"centre", '\0', 1},    {"right", '6', 1},     {"lower left", '1', 1},  {"down", '2', 1},
    {"lower right", '3', 1}, {"far up", '8', 3},   {"far left", '4', 3},    {"far right", '6', 3},
    {"far down", '2', 3},   {"Zoom IN", 'I', 1},   {"Zoom OUT", 'O', 1},    {"Focus NEAR", 'N', 1},
    {"Focus FAR", 'F', 1},  {"Autopan START", 'A', 1}, {"Autopan END", 'S', 1}, {"Device Power ON", 'P', 1},
    {"Device Power OFF", 'p', 1},
};

// With the default empty message, IsPtzInstalled shows nothing for this answer.
PtzAnswer No(std::string_view message = {}) { return {false, std::string(message)}; }

}  // namespace

std::array<uint8_t, kPtzInfoSize> EncodePtzInfo(const CPtzInfo& info) {
  std::array<uint8_t, kPtzInfoSize> b{};
  // The stamp and the zero word are written for the record's layout; DecodePtzInfo does not check
  // them.
  StoreU32LE(b.data(), kPtzStamp);
  StoreU32LE(b.data() + 4, 0);
  StoreU32LE(b.data() + 8, static_cast<uint32_t>(info.maximum));
  StoreU32LE(b.data() + 12, static_cast<uint32_t>(info.minimum));
  StoreU32LE(b.data() + 16, static_cast<uint32_t>(info.weight));
  return b;
}

std::optional<CPtzInfo> DecodePtzInfo(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPtzInfoSize) return std::nullopt;
  CPtzInfo info;
  // The signed fields travel through unsigned casts, so negative values come back unchanged.
  info.maximum = static_cast<int32_t>(LoadU32LE(bytes.data() + 8));
  info.minimum = static_cast<int32_t>(LoadU32LE(bytes.data() + 12));
  info.weight = static_cast<int32_t>(LoadU32LE(bytes.data() + 16));
  return info;
}

std::span<const PtzButton> PtzButtons() { return kButtons; }

// Linear search with an exact, case-sensitive name match.
const PtzButton* FindPtzButton(std::string_view name) {
  for (const auto& b : kButtons)
    if (b.name == name) return &b;
  return nullptr;
}

PtzAnswer ParseNewerPtzPage(int status, std::string_view body, int module, int camera) {
  if (status == 401) return No(msg::kLoginChanged);
  if (status == 400 || status == 404) return No(msg::kPtzPageMissing);
  if (status != 200) return No(msg::kPtzPageFailed);
  // The value is read before the presence check. A missing key gets a message; a present key with
  // no digit or a count below 1 gives a silent "no".
  const auto count = ReplyNumber(body, "PTZINSTCOUNT=");
  if (body.find("PTZINSTCOUNT") == std::string_view::npos) return No(msg::kPtzCountBad);
  if (!count || *count < 1) return No();
  if (body.find("PTZDEVICEID") == std::string_view::npos) return No(msg::kPtzDeviceBad);
  const auto device = ReplyNumber(body, "PTZDEVICEID=");
  if (!device || *device < 0) return No();
  char key[32];
  // The flag key names the module, e.g. module 2 looks for "PTZINSTFLAG2", and its value is read
  // after the first '=' that follows it.
  std::snprintf(key, sizeof key, "PTZINSTFLAG%d", module);
  const auto at = body.find(key);
  if (at == std::string_view::npos) return No(msg::kPtzFlagBad);
  const auto flags = ReplyNumber(body.substr(at), "=");
  if (!flags) return No();
  // Bit `camera` of the flags decides, e.g. flags 5 (binary 101) means cameras 0 and 2 have a
  // head.
  return {((*flags >> camera) & 1) != 0, {}};
}

PtzAnswer ParseOlderPtzPage(std::string_view body, int camera) {
  const auto vendor = ReplyNumber(body, "PtzVenderId=");
  // Vendor 0, 99 and 100 mean that no PTZ device is attached.
  if (!vendor || *vendor == 0 || *vendor == 99 || *vendor == 100) return No();
  const auto flags = ReplyNumber(body, "PtzInstallFlag=");
  if (!flags) return No();
  return {((*flags >> camera) & 1) != 0, {}};
}

bool IsPtzInstalled(const DeviceServer& server, int camera) {
  // Out-of-range indices answer "no" without sending any request.
  if (camera < 0 || camera > 5) return false;
  PtzAnswer answer;
  if (server.newer()) {
    char path[64];
    std::snprintf(path, sizeof path, "/asp-get/qvdioget.asp?QvModId=%d", server.moduleNumber);
    const auto module = server.Get(path);
    // The probe only refuses on a 200 reply with the marker; a failed probe falls through to the
    // PTZ page.
    if (module && module->status == 200 && module->body.find(msg::kNotBuiltInMarker) != std::string::npos) {
      server.Show(msg::kPtzNotBuiltIn);
      return false;
    }
    const auto page = server.Get("/asp-get/qvptzget.asp");
    // No reply at all is a failed connection, like any status but the ones with their own text.
    answer = ParseNewerPtzPage(page ? page->status : 0, page ? page->body : "", server.moduleNumber, camera);
  } else {
    const auto page = server.Get(net::PtzInfoPath(server.moduleNumber));
    // On an older server no reply is a silent "no".
    if (!page) return false;
    answer = ParseOlderPtzPage(page->body, camera);
  }
  if (!answer.message.empty()) server.Show(answer.message);
  return answer.installed;
}

bool SendPtzCommand(const DeviceServer& server, int ptzId, char letter, int weight) {
  return server.Get(net::PtzCommandPath(server.moduleNumber, ptzId, letter, weight)).has_value();
}

bool PressPtzButton(const DeviceServer& server, int camera, const PtzButton& button, int slider) {
  if (button.letter == '\0') return false;
  // The camera number is sent as the head id.
  return SendPtzCommand(server, camera, button.letter, ClampPageWeight(slider * button.factor));
}

void ApplyPtzPage(CPtzInfo& info, int slider, int rangeMin, int rangeMax) {
  info.minimum = rangeMin;
  info.maximum = rangeMax;
  // The slider is clamped into the range, e.g. range 3 to 15 with slider 20 stores weight 15.
  info.weight = slider < rangeMin ? rangeMin : slider > rangeMax ? rangeMax : slider;
}

}  // namespace qv::device
