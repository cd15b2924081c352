// The property sheet of the server (CPSServer). It works on a copy of the page settings; "OK" and "Apply" check every numeric field ("Warn" and the lower bound
// for a refused one) and only then take the values.
#include <cstdio>

#include "mirado/control/dialog_loop.h"
#include "mirado/control/dialogs.h"
#include "mirado/control/main_frame.h"
#include "mirado/device/page_fields.h"

namespace qv::control {
namespace {

using nlohmann::json;

// Any non-empty secret shows as eight asterisks, so the model carries neither the secret nor its
// length. An empty secret stays "", so the face can tell that none is stored.
std::string Masked(const std::string& secret) { return secret.empty() ? "" : std::string(8, '*'); }

// The server sheet's working copy.
struct ServerSheetState {
  // The working copy of the page settings; the frame's own settings change only through
  // ApplyServerSheet.
  record::SessionSettings settings;
  // The six relay hold times as typed, checked only on OK or Apply.
  std::array<std::string, 6> holds;
  std::string beepHold;
  // The page shown, kept across rounds; it starts on the Info page.
  std::string page{kPageInfo};
};

// Rebuilt each round: the info fields come live from the session and device, while the relays and
// beep come from the working copy. The caller has checked that the session exists.
json ServerModel(const ServerSheetState& s, CQuvaMainFrame& frame, CDeviceControl& device) {
  const auto& info = frame.session()->info();
  const device::WcfServer stored = device.wcf().server();
  const device::DeviceServer server = device.Server();
  json relays = json::array();
  for (std::size_t i = 0; i < 6; ++i)
    relays.push_back({{"hold", s.holds[i]}, {"conditions", Descriptions(s.settings.relays[i].conditions)}});
  return {{"pages", {kPageInfo, kPageRelay, kPageBeep}},
          {"page", s.page},
          {"info",
           {{"serverName", info.serverName},
            {"serverUrl", frame.serverAddress()},
            {"serial", info.serialNumber},
            {"user", server.login.user},
            {"password", Masked(server.login.password)},
            {"jpegKey", Masked(stored.jpegKey)},
            {"voicePort", std::to_string(frame.settings().voicePort)}}},
          {"outputs", device.outputCount()},
          {"root", device.IsRoot()},
          {"relays", std::move(relays)},
          {"beep", {{"hold", s.beepHold}, {"conditions", Descriptions(s.settings.beep.conditions)}}}};
}

// The condition list an answer names: "relay1" ... "relay6" or "beep".
std::vector<record::CQvCondition>* ServerList(ServerSheetState& s, const std::string& name) {
  if (name == "beep") return &s.settings.beep.conditions;
  // For example, "relay3" gives index 2; "relay0", "relay7" and "relay10" give nullptr.
  if (name.size() == 6 && name.starts_with("relay") && name[5] >= '1' && name[5] <= '6')
    return &s.settings.relays[static_cast<std::size_t>(name[5] - '1')].conditions;
  return nullptr;
}

// "OK" and "Apply" of the server sheet: false while a field is refused.
bool ApplyServerSheet(ServerSheetState& s, CQuvaMainFrame& frame) {
  bool ok = true;
  const auto [lo, hi] = device::kHoldSecondsRange;
  // The check comes before `&& ok`, so every field is checked and warned about even after one is
  // refused; `ok && CheckText` would skip the rest.
  for (std::size_t i = 0; i < 6; ++i) ok = CheckText(s.holds[i], lo, hi, frame.ui(), s.settings.relays[i].holdSeconds) && ok;
  ok = CheckText(s.beepHold, lo, hi, frame.ui(), s.settings.beep.holdSeconds) && ok;
  // The page settings are applied only when every field was accepted.
  return ok && frame.ApplyPageSettings(s.settings);
}

void ClearStored(CDeviceControl& device, bool password) {
  // Edits a copy of the stored file, clears either the password or the JPEG key, and saves the
  // whole file back.
  device::WcfFile file = device.wcf();
  device::WcfServer values = file.server();
  (password ? values.password : values.jpegKey).clear();
  file.SetServer(values);
  device.SaveWcf(file);
}

}  // namespace

int CControlDialogs::ServerSheet() {
  CDeviceControl* device = frame_.device();
  if (!device || !frame_.session()) return 0;
  ServerSheetState s;
  s.settings = frame_.PageSettings();
  // Hold times become texts so the fields can hold what the user types, even when it is not a
  // number.
  for (std::size_t i = 0; i < 6; ++i) s.holds[i] = std::to_string(s.settings.relays[i].holdSeconds);
  s.beepHold = std::to_string(s.settings.beep.holdSeconds);
  DialogLoop dialog(frame_.dialogs(), "server", std::string(kTitleServer));
  for (;;) {
    const auto a = dialog.Show(ServerModel(s, frame_, *device));
    if (!a || a->action == "cancel") return 0;
    // Typed texts are taken before the action is handled, so they survive any action, including a
    // list edit.
    TakeText(*a, "page", s.page);
    for (std::size_t i = 0; i < 6; ++i) TakeText(*a, "hold" + std::to_string(i + 1), s.holds[i]);
    TakeText(*a, "beephold", s.beepHold);
    // A list action wins unless the action is "ok" or "apply"; an OK answer that still names a
    // list falls through to applying.
    if (auto* list = ServerList(s, a->Value("list")); list && a->action != "ok" && a->action != "apply") {
      EditConditionList(*this, *a, *list, frame_.ui());
    } else if (a->action == "release") {
      const auto output = NumberValue(*a, "output");
      // An output that is not a number is ignored.
      if (output) device::ReleaseRelay(device->Server(), *output);
    } else if (a->action == "clearpassword" || a->action == "clearkey") {
      ClearStored(*device, a->action == "clearpassword");
      // Clearing the password also drops the frame's stored password; clearing the key touches
      // only the file.
      if (a->action == "clearpassword") frame_.ClearStoredPassword();
    } else if (a->action == "root") {
      // The login's result is not used here; the next model reads IsRoot again.
      RootLogin();
    } else if ((a->action == "ok" || a->action == "apply") && ApplyServerSheet(s, frame_) && a->action == "ok") {
      return 1;
    }
  }
}

}  // namespace qv::control
