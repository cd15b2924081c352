// The property sheet of a camera (CPSCamera): information, display, recording, motion detection,
// PTZ weight and the picture settings on the server. It works on copies; "OK" and "Apply" check
// every numeric field ("Warn" and the lower bound for a refused one) and only then take them.
#include <cstdio>

#include "mirado/control/dialog_loop.h"
#include "mirado/control/dialogs.h"
#include "mirado/control/main_frame.h"
#include "mirado/device/camera_settings.h"
#include "mirado/device/page_fields.h"
#include "mirado/device/ptz.h"
#include "mirado/record/record_page.h"

namespace qv::control {
namespace {

using nlohmann::json;

// Shown when the picture settings differ from those read from the server but the login is not
// root.
constexpr std::string_view kMsgVideoNeedsRoot =
    "Changing the camera settings needs the root login: use \"Get root permission\" first.";
constexpr std::string_view kMsgVideoNotWritten = "The server did not take the camera settings.";

// The picture settings as the page's fields: name, then the seven numbers.
constexpr const char* kVideoKeys[] = {"color", "size", "quality", "hue", "contrast", "saturation", "brightness"};

// The order matches kVideoKeys, so these texts fill the page, and comparing two of these arrays
// tells whether any picture value changed.
std::array<std::string, 7> VideoTexts(const net::CameraSettings& v) {
  return {std::to_string(v.color),    std::to_string(v.size),       std::to_string(v.quality),
          std::to_string(v.hue),      std::to_string(v.contrast),   std::to_string(v.saturation),
          std::to_string(v.brightness)};
}

// Working copies for one open sheet: the numeric fields stay as typed text, and `settings` is a
// full copy of the page settings that is handed to the frame only on a successful "OK" or "Apply".
struct CameraSheetState {
  int camera = 1;
  std::string page;
  record::SessionSettings settings;
  device::WcfCamera file;
  std::string pre, post, interval, sensitivity;
  int slider = 5;
  // nullopt when the read failed; the page then shows the picture settings as unavailable, and
  // applying skips them.
  std::optional<net::CameraSettings> video;  // as read from the server when the sheet opened
  std::string videoName;
  std::array<std::string, 7> videoText;

  // `camera` is 1-based, so camera 1 maps to cameras[0].
  record::CameraSettings& cam() { return settings.cameras[static_cast<std::size_t>(camera - 1)]; }
};

json Areas(const std::vector<record::MotionArea>& areas) {
  json out = json::array();
  for (std::size_t i = 0; i < areas.size(); ++i) {
    char name[24];
    // Names count from 1, so the first area is "Area_#1".
    std::snprintf(name, sizeof name, "Area_#%d", static_cast<int>(i) + 1);
    const auto& r = areas[i];
    out.push_back({{"name", name}, {"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}});
  }
  return out;
}

json CameraModel(CameraSheetState& s, CQuvaMainFrame& frame, CDeviceControl& device) {
  const auto& info = frame.session()->info();
  const bool ntsc = info.videoStandard == "NTSC";
  json speeds = json::array();
  for (int n = 0; n < record::SpeedEntryCount(ntsc); ++n) speeds.push_back(record::SpeedEntryText(n, ntsc));
  json pages = {kPageInfo, kPageDisplay, kPageRecord, kPageMotion};
  // The PTZ page is listed only when the function mask has kPtz.
  if (frame.settings().functionMask & mask::kPtz) pages.push_back(kPagePtz);
  pages.push_back(kPageVideo);
  json buttons = json::array();
  for (const auto& b : device::PtzButtons()) buttons.push_back(b.name);
  json video = {{"standard", info.videoStandard}, {"available", s.video.has_value()}, {"camName", s.videoName}};
  for (std::size_t k = 0; k < 7; ++k) video[kVideoKeys[k]] = s.videoText[k];
  const auto& cam = s.cam();
  return {{"camera", s.camera},
          {"pages", std::move(pages)},
          {"page", s.page},
          {"root", device.IsRoot()},
          {"info", {{"name", frame.Window(s.camera - 1)->name()}, {"number", s.camera},
                    {"server", info.serverName + " (" + frame.serverAddress() + ")"}}},
          {"display", {{"mirrorH", s.file.mirrorH}, {"mirrorV", s.file.mirrorV}, {"time", s.file.timePosition}}},
          {"record", {{"pre", s.pre}, {"post", s.post}, {"speed", cam.record.speed}, {"speeds", std::move(speeds)},
                      {"conditions", Descriptions(cam.record.conditions)}}},
          {"motion", {{"local", cam.localMotion}, {"sensitivity", s.sensitivity}, {"interval", s.interval},
                      {"areas", Areas(cam.motion.areas)}}},
          {"ptz", {{"min", s.file.ptz.minimum}, {"max", s.file.ptz.maximum}, {"weight", s.slider},
                   {"buttons", std::move(buttons)}}},
          {"video", std::move(video)}};
}

// The fields every answer carries: kept as typed until "OK" or "Apply" checks them.
void TakeFields(const DialogAnswer& a, CameraSheetState& s) {
  TakeText(a, "page", s.page);
  for (auto [key, text] : {std::pair{"pre", &s.pre}, {"post", &s.post}, {"interval", &s.interval},
                           {"sensitivity", &s.sensitivity}, {"camName", &s.videoName}})
    TakeText(a, key, *text);
  for (std::size_t k = 0; k < 7; ++k) TakeText(a, kVideoKeys[k], s.videoText[k]);
  if (a.values.count("mirrorH")) s.file.mirrorH = a.Flag("mirrorH");
  if (a.values.count("mirrorV")) s.file.mirrorV = a.Flag("mirrorV");
  // Only time positions 0 to 4 are taken; any other value keeps the previous one.
  if (const auto t = NumberValue(a, "time"); t && *t >= 0 && *t <= 4) s.file.timePosition = *t;
  // The weight is clamped to the camera's PTZ range; for example, with a range of 1 to 10, an
  // answer of 15 becomes 10.
  if (const auto w = NumberValue(a, "weight")) s.slider = std::clamp(*w, s.file.ptz.minimum, s.file.ptz.maximum);
  auto& cam = s.cam();
  if (const auto n = NumberValue(a, "speed"); n && *n >= 0 && *n < 30) cam.record.speed = *n;
  if (a.values.count("local")) cam.localMotion = a.Flag("local");
}

// "l,t,r,b" in percent: an area the detector accepts, or nullopt.
std::optional<record::MotionArea> AreaOf(const std::string& text) {
  record::MotionArea r;
  // Needs exactly four comma-separated integers, so "10,10,50" gives nullopt, as does an area that
  // fails IsValid.
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) != 4 || !r.IsValid())
    return std::nullopt;
  return r;
}

// "OK" and "Apply": false while a field is refused or the server refused the picture settings.
bool ApplyCameraSheet(CameraSheetState& s, CQuvaMainFrame& frame, CDeviceControl& device) {
  auto& ui = frame.ui();
  auto& cam = s.cam();
  // The call comes before `&& ok`, so every field is still checked after an earlier refusal and
  // each refused field gets its own warning.
  bool ok = CheckText(s.pre, device::kAlarmFramesRange.lo, device::kAlarmFramesRange.hi, ui, cam.record.preAlarm);
  ok = CheckText(s.post, device::kAlarmFramesRange.lo, device::kAlarmFramesRange.hi, ui, cam.record.postAlarm) && ok;
  ok = CheckText(s.interval, device::kIntervalRange.lo, device::kIntervalRange.hi, ui, cam.motion.interval) && ok;
  ok = CheckText(s.sensitivity, device::kSensitivityRange.lo, device::kSensitivityRange.hi, ui, cam.motion.sensitivity) && ok;
  std::optional<net::CameraSettings> video = s.video;
  if (video) {
    std::array<int, 7> n{};
    for (std::size_t k = 0; k < 7; ++k)
      ok = CheckText(s.videoText[k], device::kPictureRange.lo, device::kPictureRange.hi, ui, n[k]) && ok;
    video->camName = s.videoName;
    video->color = n[0], video->size = static_cast<unsigned>(n[1]), video->quality = static_cast<unsigned>(n[2]);
    video->hue = n[3], video->contrast = n[4], video->saturation = n[5], video->brightness = n[6];
  }
  if (!ok) return false;
  s.file.ptz.weight = s.slider;
  // The camera file is handed over before the page settings, so it is already applied when
  // ApplyPageSettings returns false.
  frame.ApplyCameraFile(s.camera - 1, s.file);
  if (!frame.ApplyPageSettings(s.settings)) return false;
  // When the seven numbers and the name all match what was read, nothing is sent to the server and
  // no root login is needed.
  if (!video || (VideoTexts(*video) == VideoTexts(*s.video) && video->camName == s.video->camName)) return true;
  if (!device.IsRoot()) {
    ui.ShowMessage(kMsgVideoNeedsRoot, device::kCaption, platform::kMbOk | platform::kMbIconWarning);
    return false;
  }
  video->save = "YES";
  const device::DeviceServer server = device.Server();
  if (!device::WriteCameraSettings(server, s.camera, *video, server.login)) {
    ui.ShowMessage(kMsgVideoNotWritten, device::kCaption, platform::kMbOk | platform::kMbIconWarning);
    return false;
  }
  // The written values become the new baseline, so a later "Apply" with no further edits sends
  // nothing.
  s.video = video;
  return true;
}

}  // namespace

int CControlDialogs::CameraSheet(int camera, std::string_view page) {
  CDeviceControl* device = frame_.device();
  // Returns 0 without a device, a session or a window for this camera; Window takes a 0-based
  // index.
  if (!device || !frame_.session() || !frame_.Window(camera - 1)) return 0;
  CameraSheetState s;
  s.camera = camera;
  s.page = std::string(page);
  s.settings = frame_.PageSettings();
  s.file = device->wcf().camera(camera - 1);
  s.slider = s.file.ptz.weight;
  const auto& cam = s.cam();
  s.pre = std::to_string(cam.record.preAlarm);
  s.post = std::to_string(cam.record.postAlarm);
  s.interval = std::to_string(cam.motion.interval);
  s.sensitivity = std::to_string(cam.motion.sensitivity);
  const device::DeviceServer server = device->Server();
  // When the read fails, `video` stays empty and the picture texts stay as empty strings.
  if (auto read = device::ReadCameraSettings(server, camera, server.login)) {
    s.video = *read;
    s.videoName = read->camName;
    s.videoText = VideoTexts(*read);
  }
  DialogLoop dialog(frame_.dialogs(), "camera", frame_.Window(camera - 1)->name() + " settings");
  for (;;) {
    // The model is rebuilt from the state on every round, so the results of area, list and root
    // actions show up at once.
    const auto a = dialog.Show(CameraModel(s, frame_, *device));
    // Closing or cancelling discards the working copies; anything an earlier "Apply" took stays
    // applied.
    if (!a || a->action == "cancel") return 0;
    // The fields are taken before any action runs, so typed text survives an area edit, a PTZ
    // press or the root dialog.
    TakeFields(*a, s);
    auto& areas = s.cam().motion.areas;
    if (a->Value("list") == "record" && (a->action == "add" || a->action == "edit" || a->action == "remove")) {
      EditConditionList(*this, *a, s.cam().record.conditions, frame_.ui());
    } else if (a->action == "addarea") {
      // An area is added only when it parses and fewer than kMaxMotionAreas exist; otherwise the
      // answer is ignored.
      if (const auto area = AreaOf(a->Value("area")); area && areas.size() < record::kMaxMotionAreas) areas.push_back(*area);
    } else if (a->action == "removearea") {
      // The index is 0-based and checked against the current list before the area is erased.
      if (const auto i = NumberValue(*a, "index"); i && *i >= 0 && static_cast<std::size_t>(*i) < areas.size())
        areas.erase(areas.begin() + *i);
    } else if (a->action == "press") {
      // A PTZ press is sent at once with the current slider weight, without waiting for "OK".
      if (const auto* button = device::FindPtzButton(a->Value("button")))
        device::PressPtzButton(device->Server(), camera, *button, s.slider);
    } else if (a->action == "root") {
      RootLogin();
    } else if ((a->action == "ok" || a->action == "apply") && ApplyCameraSheet(s, frame_, *device) &&
               a->action == "ok") {
      // Only a successful "OK" closes the sheet; "Apply", or an "OK" whose checks fail, keeps the
      // dialog open.
      return 1;
    }
  }
}

}  // namespace qv::control
