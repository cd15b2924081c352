// The PTZ pad, the beep and relay mask dialog and the root login.
#include <algorithm>

#include "mirado/control/dialog_loop.h"
#include "mirado/control/dialogs.h"
#include "mirado/control/main_frame.h"
#include "mirado/device/camera_settings.h"
#include "mirado/device/device_messages.h"
#include "mirado/device/ptz.h"
#include "mirado/net/cgi_paths.h"
#include "mirado/net/http.h"

namespace qv::control {
namespace {

using nlohmann::json;

json PtzModel(int camera, const std::string& name, const device::CPtzInfo& info, int slider) {
  // The face gets only the button names; a press answer names one, and FindPtzButton looks it up.
  json buttons = json::array();
  for (const auto& b : device::PtzButtons()) buttons.push_back(b.name);
  return {{"camera", camera}, {"name", name},       {"min", info.minimum},
          {"max", info.maximum}, {"weight", slider}, {"buttons", std::move(buttons)}};
}

// A newer server's root login: the login dialog with "root", proved by the system query.
bool NewerRootLogin(CQuvaMainFrame& frame, CDeviceControl& device) {
  platform::LoginRequest request;
  request.caption = "Login";
  request.serverName = frame.session()->info().serverName;
  // The user field is prefilled with "root"; a user who edits it is refused below.
  request.user = "root";
  auto answer = frame.ui().AskLogin(request);
  // A cancelled login leaves the root state as it was.
  if (!answer) return device.IsRoot();
  device::DeviceServer server = device.Server();
  // The password is proved by fetching the server's system info with root credentials; only status
  // 200 counts.
  const auto reply = server.transport->Get(net::SystemInfoPath(server.moduleNumber), {"root", answer->password});
  if (answer->user != "root" || !reply || reply->status != 200) {
    server.Show(device::msg::kInvalidPassword);
    return device.IsRoot();
  }
  // The login is stored only after the server accepted it.
  device.SetLogin({"root", answer->password});
  server.Show(device::msg::kAuthorized);
  return true;
}

}  // namespace

int CControlDialogs::Ptz(int camera) {
  CDeviceControl* device = frame_.device();
  // Camera numbers start at 1, while windows and camera files are indexed from 0.
  CChildFrame* window = frame_.Window(camera - 1);
  if (!device || !window) return 0;
  device::WcfCamera values = device->wcf().camera(camera - 1);
  int slider = values.ptz.weight;
  DialogLoop dialog(frame_.dialogs(), "ptz", std::string(kTitlePtz));
  for (;;) {
    const auto a = dialog.Show(PtzModel(camera, window->name(), values.ptz, slider));
    if (!a || a->action == "cancel") return 0;
    // The weight is read from every answer. A missing or non-numeric weight keeps the slider, and
    // the result is clamped: with min 1 and max 10, "15" gives 10.
    slider = std::clamp(NumberValue(*a, "weight").value_or(slider), values.ptz.minimum, values.ptz.maximum);
    if (a->action == "press") {
      // An unknown button name is ignored, and the pad stays open.
      if (const auto* button = device::FindPtzButton(a->Value("button")))
        device::PressPtzButton(device->Server(), camera, *button, slider);
    } else if (a->action == "ok") {
      // Only OK writes the slider into the camera's PTZ values and applies the camera file;
      // presses send the slider without storing it.
      device::ApplyPtzPage(values.ptz, slider, values.ptz.minimum, values.ptz.maximum);
      frame_.ApplyCameraFile(camera - 1, values);
      return 1;
    }
  }
}

int CControlDialogs::Mask() {
  CDeviceControl* device = frame_.device();
  if (!device) return 0;
  record::SessionSettings settings = frame_.PageSettings();
  // Beep starts checked if either the beep flag or the mask's beep bit is set.
  bool beep = settings.beepEnabled || (settings.relayControlMask & device::kMaskBeepBit);
  uint32_t relays = settings.relayControlMask & device::kMaskRelayBits;
  DialogLoop dialog(frame_.dialogs(), "mask", std::string(kTitleMask));
  for (;;) {
    json model = {{"beep", beep}, {"relays", json::array()}, {"root", device->IsRoot()}};
    for (int i = 0; i < 6; ++i) model["relays"].push_back(((relays >> i) & 1) != 0);
    const auto a = dialog.Show(model);
    if (!a || a->action == "cancel") return 0;
    beep = a->Flag("beep");
    relays = 0;
    // Check boxes do1 to do6 map to bits 0 to 5; for example, do1 and do3 checked give 0b101,
    // which is 5. Every answer, including "root", replaces the states.
    for (int i = 0; i < 6; ++i) relays |= a->Flag("do" + std::to_string(i + 1)) ? 1u << i : 0;
    if (a->action == "root") {
      RootLogin();
    } else if (a->action == "ok") {
      if (relays && !device->IsRoot()) {
        // Relays switch only for root: the dialog stays, with relay control off.
        frame_.ui().ShowMessage(device::msg::kRootForRelays, device::kCaption, platform::kMbOk | platform::kMbIconWarning);
        relays = 0;
        // The dialog is shown again with every relay box cleared, and beep kept.
        continue;
      }
      // The mask is rebuilt from the dialog alone, so any bits outside the relay and beep bits are
      // dropped.
      settings.relayControlMask = relays | (beep ? device::kMaskBeepBit : 0);
      settings.beepEnabled = beep;
      // The result reports whether the frame accepted the settings.
      return frame_.ApplyPageSettings(settings) ? 1 : 0;
    }
  }
}

bool CControlDialogs::RootLogin() {
  CDeviceControl* device = frame_.device();
  if (!device) return false;
  device::DeviceServer server = device->Server();
  // Newer servers get the login dialog instead of the password loop.
  if (server.newer()) return NewerRootLogin(frame_, *device);
  DialogLoop dialog(frame_.dialogs(), "root", std::string(kTitleRoot));
  for (;;) {
    const auto a = dialog.Show({{"root", device->IsRoot()}});
    // OK and Cancel only report the root state; the login itself happens on "submit".
    if (!a || a->action == "cancel" || a->action == "ok") return device->IsRoot();
    if (a->action != "submit") continue;
    // Each try takes a fresh server copy, so the login it carries is the current one.
    server = device->Server();
    if (device::RootLogin(server, a->Value("password")) == device::RootLoginResult::kAuthorized)
      device->SetLogin(server.login);
  }
}

}  // namespace qv::control
