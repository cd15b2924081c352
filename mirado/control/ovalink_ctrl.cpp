/*
 * Answers the page's scripting calls: Invoke looks a method name up in a fixed table, checks the
 * arguments against that entry's signature and calls the matching COvalinkCtrl method, while
 * Command and CameraCommand route toolbar and menu ids to the same methods. Each method checks the
 * frame, the 1-based camera number (turned into a 0-based window index) and the function mask from
 * the frame's settings, then forwards to the frame, the session, the device or a dialog.
 * FindAddress must succeed before CreateFrame, which creates the frame with serverAddress_; until
 * then frame_ is null and methods return early with 0, kResultBadCamera or kResultNotEnabled.
 */
#include "mirado/control/ovalink_ctrl.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>

#include "common/log.h"
#include "mirado/control/control_log.h"
#include "common/platform/drive_map.h"
#include "mirado/control/dialogs.h"
#include "mirado/device/ptz.h"
#include "mirado/net/cgi_paths.h"
#include "mirado/net/host_spec.h"
#include "mirado/net/messages.h"

namespace qv::control {
namespace {

constexpr int kAboutCommand = kCmdAbout;

}  // namespace

// The proxy setting is read from the registry at each call; ServerURL is in the property table, so
// Get always has a value to dereference, and an empty address counts the same as none.
std::optional<std::string> ControlServerAddress(const ControlProperties& props, std::string_view pageUrl) {
  const auto proxy = net::ProxyFromRegistry(platform::Registry());
  auto address = net::FindServerAddress(*props.Get("ServerURL"), pageUrl, proxy);
  if (!address || address->empty()) return std::nullopt;
  return address;
}

// Names are matched case-insensitively by Set; a param naming no known property is only logged,
// and a repeated name leaves the last value.
COvalinkCtrl::COvalinkCtrl(std::string pageUrl, const std::vector<std::pair<std::string, std::string>>& params)
    : pageUrl_(std::move(pageUrl)) {
  for (const auto& [name, value] : params)
    if (!props_.Set(name, value)) Log().Debug("ignored param " + name);
}

bool COvalinkCtrl::FindAddress() {
  // Without a page address and without an explicit server the control has nothing to show.
  if (pageUrl_.empty() && EqualsNoCase(*props_.Get("ServerURL"), "NULL")) return false;
  // serverAddress_ changes only on success, so a failed call leaves any earlier address in place.
  auto address = ControlServerAddress(props_, pageUrl_);
  if (!address) return false;
  serverAddress_ = *address;
  return true;
}

void COvalinkCtrl::CreateFrame(MainFrameEnv env, int width, int height) {
  frame_ = std::make_unique<CQuvaMainFrame>(std::move(env));
  // Negative sizes reach the frame as 0.
  frame_->Create(props_, serverAddress_, std::max(width, 0), std::max(height, 0));
}

void COvalinkCtrl::Destroy() {
  // The frame object is kept after Destroy, so frame_ stays non-null.
  if (frame_) frame_->Destroy();
}

bool COvalinkCtrl::CameraInRange(int camera) const {
  // Camera numbers are 1-based: with four cameras 1..4 pass and 0 or 5 fail; without a frame every
  // number fails.
  return frame_ && camera >= 1 && camera <= frame_->cameraCount();
}

// With no frame the mask is 0, so every mask check fails.
uint32_t COvalinkCtrl::Mask() const { return frame_ ? frame_->settings().functionMask : 0; }

void COvalinkCtrl::NotAvailable(std::string_view what) {
  Log().Info(std::string(what) + " is not available in this build");
}

// The order of checks decides the result: a bad camera wins over a disabled function, and an empty
// command or a missing device gives 0 without sending; only the command's first character is sent.
int COvalinkCtrl::JS_SendPtzCmd(int camera, std::string_view command, int weight) {
  if (!CameraInRange(camera)) return kResultBadCamera;
  if (!(Mask() & mask::kPtz)) return kResultNotEnabled;
  if (command.empty() || !frame_->device()) return 0;
  // The method sends its own camera number as the PTZ id; its weight is kept within 1..20.
  return device::SendPtzCommand(frame_->device()->Server(), camera, command[0], device::ClampScriptWeight(weight)) ? 1
                                                                                                                   : 0;
}

int COvalinkCtrl::JS_CamOnOff(int camera, int on) {
  // While cameras rotate the method returns 0 before any other check, even for a bad camera
  // number; any nonzero `on` turns the camera on.
  if (frame_ && frame_->rotating()) return 0;
  if (!CameraInRange(camera)) return kResultBadCamera;
  if (!(Mask() & mask::kCamCtrl) || !frame_->MayView(camera - 1)) return kResultNotEnabled;
  frame_->SetCameraOn(camera - 1, on != 0);
  return 1;
}

int COvalinkCtrl::JS_InitPtzDevice(int camera) {
  if (!CameraInRange(camera)) return kResultBadCamera;
  if (!frame_->device()) return 0;
  // Asks the server with the 0-based index: 1 when a PTZ head is installed, 0 when it is not or
  // when there is no device.
  return device::IsPtzInstalled(frame_->device()->Server(), camera - 1) ? 1 : 0;
}

// The three dialog methods need a session and return the dialog's result, or 0 without one.
int COvalinkCtrl::JS_OpenDiskManager() { return frame_ && frame_->session() ? CControlDialogs(*frame_).DiskManager() : 0; }

int COvalinkCtrl::JS_OpenServerCfg() { return frame_ && frame_->session() ? CControlDialogs(*frame_).ServerSheet() : 0; }

int COvalinkCtrl::JS_OpenBeepDoMaskCtrl() { return frame_ && frame_->session() ? CControlDialogs(*frame_).Mask() : 0; }

// Passes no folder, unlike JS_OpenPlayerExt, which passes the page's folder.
int COvalinkCtrl::JS_OpenPlayer() { return frame_ ? frame_->OpenPlayer(std::nullopt) : 0; }

int COvalinkCtrl::JS_OpenCameraCfg(int camera) {
  if (!CameraInRange(camera)) return kResultBadCamera;
  // Opens the camera sheet on its info page; CameraCommand opens the same sheet on the record
  // page.
  return CControlDialogs(*frame_).CameraSheet(camera, kPageInfo);
}

int COvalinkCtrl::JS_Record(int camera) {
  if (!CameraInRange(camera)) return kResultBadCamera;
  // The toggle needs a window; the schedule check and Refresh run either way, and a valid camera
  // always gives 0.
  if (auto* w = frame_->Window(camera - 1)) w->ToggleRecording();
  // A camera that is off now needs pictures for the recorder: wake a resting stream.
  if (auto* session = frame_->session()) session->OnScheduleCheck();
  frame_->Refresh();
  return 0;
}

// Callers check the camera first, so frame_ is non-null here. Without saveAs the picture goes to
// the recording folder with no name given, or a message is shown when there is no folder; with
// saveAs the user picks the file. Every path returns 0.
int COvalinkCtrl::Snapshot(int camera, bool saveAs) {
  CChildFrame* w = frame_->Window(camera - 1);
  if (!w) return 0;
  if (!saveAs) {
    const auto folder = frame_->RecordingFolder();
    if (!folder) {
      frame_->ShowMessage(kMsgSnapshotNoFolder);
      return 0;
    }
    w->RequestSnapshot(*folder, std::nullopt);
    return 0;
  }
  platform::SaveAsRequest request;
  request.caption = "Save As";
  request.defaultExtension = "jpg";
  request.filter = std::string(kSnapshotFilter);
  // The dialog opens in the recording folder, when there is one, and proposes a name built from
  // the window's last capture time and the camera number.
  if (const auto folder = frame_->RecordingFolder()) request.initialFolder = folder->string();
  if (const auto t = w->lastCapture()) request.initialName = SnapshotFileName(*t, camera);
  request.overwritePrompt = true;
  auto chosen = frame_->ui().AskSaveAs(request);
  if (!chosen) return 0;
  std::filesystem::path file = *chosen;
  // A chosen name without extension gets ".jpg" ("door" becomes "door.jpg"), while "door.png" is
  // kept; the snapshot is then asked for in the file's own folder under that full path.
  if (!file.has_extension()) file += ".jpg";
  w->RequestSnapshot(file.parent_path(), file);
  return 0;
}

int COvalinkCtrl::JS_Snapshot(int camera) {
  if (!CameraInRange(camera)) return kResultBadCamera;
  return Snapshot(camera, false);
}

int COvalinkCtrl::JS_OpenInfoDlg() {
  auto* session = frame_ ? frame_->session() : nullptr;
  if (!session) return 0;
  const auto& info = session->info();
  // Each number is printed as "0x" and at least four uppercase hex digits, so a model of 418 shows
  // as "0x01A2"; 16 bytes hold even the eight digits of the largest value.
  char model[16];
  std::snprintf(model, sizeof model, "0x%04X", info.model);
  char kernel[16];
  std::snprintf(kernel, sizeof kernel, "0x%04X", info.kernelVersion);
  const std::string text = "Server name : " + info.serverName + "\nModel : " + model + "\nKernel version : " + kernel +
                           "\nCameras : " + std::to_string(info.cameraCount) + "\nVideo standard : " +
                           info.videoStandard + "\nSerial number : " + info.serialNumber + "\nServer address : " +
                           serverAddress_;
  frame_->ShowMessage(text, platform::kMbOk | platform::kMbIconInformation);
  return 0;
}

int COvalinkCtrl::JS_OpenCameraPTZ(int camera) {
  if (!CameraInRange(camera)) return kResultBadCamera;
  if (!(Mask() & mask::kPtz)) return kResultNotEnabled;
  // The PTZ button: the pad opens only over a head the server reports and the check confirms.
  const bool capable = (frame_->session()->info().rights.ptz >> (camera - 1)) & 1;
  if (!capable || !frame_->device() || !device::IsPtzInstalled(frame_->device()->Server(), camera - 1)) {
    frame_->ShowMessage(device::kMsgNoPtzDevice, platform::kMbOk | platform::kMbIconInformation);
    return 0;
  }
  return CControlDialogs(*frame_).Ptz(camera);
}

int COvalinkCtrl::JS_OpenCameraAux(int camera) {
  if (!CameraInRange(camera)) return kResultBadCamera;
  // Nothing opens here: the result is 1 when the aux function is enabled and -1 otherwise.
  return (Mask() & mask::kCameraAux) ? 1 : -1;
}

int COvalinkCtrl::JS_VoiceConnect() {
  NotAvailable("the voice link");
  return 0;
}

// Returns what RotateToggle returns, or kResultNotEnabled without a frame.
int COvalinkCtrl::JS_RotateCamera() { return frame_ ? frame_->RotateToggle() : kResultNotEnabled; }

int COvalinkCtrl::UnderConstruction() {
  if (frame_) frame_->ShowMessage(kMsgUnderConstruction, platform::kMbOk | platform::kMbIconInformation);
  return 0;
}

int COvalinkCtrl::JS_GetFrameInterval() { return frame_ ? frame_->wantedPause() : 0; }

int COvalinkCtrl::JS_SetFrameInterval(int pause) {
  if (!frame_) return 0;
  // While the server toolbar is shown, the page cannot change the interval: a message is shown
  // instead. The pause is passed on unchanged, and the result is always 0.
  if (frame_->serverToolbarShown()) {
    frame_->ShowMessage(kMsgFrameRateLocked);
    return 0;
  }
  frame_->SetWantedPause(pause);
  return 0;
}

int COvalinkCtrl::JS_OpenPlayerExt(std::string_view folder) {
  if (!frame_) return 0;
  // A page names folders in their drive-letter form; a native path is taken as it is.
  std::filesystem::path native(folder);
  // Only a ':' as the second character counts as a drive letter, e.g. "D:\rec"; when the drive map
  // cannot be opened or has no native form for it, the text is used as given.
  if (folder.size() >= 2 && folder[1] == ':') {
    if (auto drives = platform::DriveMap::Open())
      if (auto p = drives->ToNative(folder)) native = *p;
  }
  return frame_->OpenPlayer(native);
}

// Both give the result of the rotation start and stop (-1 not enabled, 1 already rotating, -3
// fewer than two cameras), so that a page can tell that nothing rotates.
int COvalinkCtrl::JS_RotateStart() { return frame_ ? frame_->RotateStart() : kResultNotEnabled; }

int COvalinkCtrl::JS_RotateStop() { return frame_ ? frame_->RotateStop() : kResultNotEnabled; }

int COvalinkCtrl::JS_SaveAs(int camera) {
  // A bad camera gives 0 here, not kResultBadCamera as JS_Snapshot gives.
  if (!CameraInRange(camera)) return 0;
  return Snapshot(camera, true);
}

// Always 0; the message is shown only when a frame exists.
int COvalinkCtrl::AboutBox() {
  if (frame_)
    frame_->ShowMessage("Mirado live-view control\n\nOVALINK.OvalinkCtrl.1, version 1.0",
                        platform::kMbOk | platform::kMbIconInformation);
  return 0;
}

namespace {

// The arguments of one call, checked against the method's signature: 'n' a 16-bit number,
// 's' a text.
class Args {
 public:
  // Holds a reference to the caller's vector, so an Args must not outlive it; Invoke keeps it
  // local to one call.
  explicit Args(const std::vector<MethodArg>& args) : args_(args) {}
  // The count must match the signature exactly. 'n' accepts -32768..65535, so both signed and
  // unsigned 16-bit values pass ("n" with 70000 fails, with 65535 passes); 's' needs a string;
  // other signature characters are not checked.
  bool Match(std::string_view signature) const {
    if (args_.size() != signature.size()) return false;
    for (std::size_t i = 0; i < signature.size(); ++i) {
      if (signature[i] == 's' && !std::holds_alternative<std::string>(args_[i])) return false;
      if (signature[i] == 'n') {
        const int* v = std::get_if<int>(&args_[i]);
        if (!v || *v < -32768 || *v > 65535) return false;
      }
    }
    return true;
  }
  // Narrows to 16 signed bits, so 65535 becomes -1 and 40000 becomes -25536; N and S are only
  // valid for positions Match has checked.
  int N(std::size_t i) const { return static_cast<int16_t>(std::get<int>(args_[i])); }
  const std::string& S(std::size_t i) const { return std::get<std::string>(args_[i]); }

 private:
  const std::vector<MethodArg>& args_;
};

struct MethodDef {
  std::string_view name;
  std::string_view signature;
  // Captureless lambdas convert to this function pointer, which lets the table be constexpr.
  int (*call)(COvalinkCtrl&, const Args&);
};

// Dispatch order; AboutBox has the standard about-box identifier.
constexpr MethodDef kMethods[] = {
    {"JS_SendPtzCmd", "nsn", [](COvalinkCtrl& c, const Args& a) { return c.JS_SendPtzCmd(a.N(0), a.S(1), a.N(2)); }},
    {"JS_CamOnOff", "nn", [](COvalinkCtrl& c, const Args& a) { return c.JS_CamOnOff(a.N(0), a.N(1)); }},
    {"JS_InitPtzDevice", "n", [](COvalinkCtrl& c, const Args& a) { return c.JS_InitPtzDevice(a.N(0)); }},
    {"JS_OpenDiskManager", "", [](COvalinkCtrl& c, const Args&) { return c.JS_OpenDiskManager(); }},
    {"JS_OpenServerCfg", "", [](COvalinkCtrl& c, const Args&) { return c.JS_OpenServerCfg(); }},
    {"JS_OpenBeepDoMaskCtrl", "", [](COvalinkCtrl& c, const Args&) { return c.JS_OpenBeepDoMaskCtrl(); }},
    {"JS_OpenPlayer", "", [](COvalinkCtrl& c, const Args&) { return c.JS_OpenPlayer(); }},
    {"JS_OpenCameraCfg", "n", [](COvalinkCtrl& c, const Args& a) { return c.JS_OpenCameraCfg(a.N(0)); }},
    {"JS_Record", "n", [](COvalinkCtrl& c, const Args& a) { return c.JS_Record(a.N(0)); }},
    {"JS_Snapshot", "n", [](COvalinkCtrl& c, const Args& a) { return c.JS_Snapshot(a.N(0)); }},
    {"JS_OpenInfoDlg", "", [](COvalinkCtrl& c, const Args&) { return c.JS_OpenInfoDlg(); }},
    {"JS_OpenCameraPTZ", "n", [](COvalinkCtrl& c, const Args& a) { return c.JS_OpenCameraPTZ(a.N(0)); }},
    {"JS_OpenCameraAux", "n", [](COvalinkCtrl& c, const Args& a) { return c.JS_OpenCameraAux(a.N(0)); }},
    {"JS_VoiceConnect", "", [](COvalinkCtrl& c, const Args&) { return c.JS_VoiceConnect(); }},
    {"JS_RotateCamera", "", [](COvalinkCtrl& c, const Args&) { return c.JS_RotateCamera(); }},
    {"JS_GetCurSpkVol", "", [](COvalinkCtrl& c, const Args&) { return c.UnderConstruction(); }},
    {"JS_SetCurSpkVol", "", [](COvalinkCtrl& c, const Args&) { return c.UnderConstruction(); }},
    {"JS_GetMaxSpkVol", "", [](COvalinkCtrl& c, const Args&) { return c.UnderConstruction(); }},
    {"JS_GetCurMicVol", "", [](COvalinkCtrl& c, const Args&) { return c.UnderConstruction(); }},
    {"JS_SetCurMicVol", "", [](COvalinkCtrl& c, const Args&) { return c.UnderConstruction(); }},
    {"JS_GetMaxMicVol", "", [](COvalinkCtrl& c, const Args&) { return c.UnderConstruction(); }},
    {"JS_GetDwellTime", "", [](COvalinkCtrl& c, const Args&) { return c.UnderConstruction(); }},
    {"JS_SetDwellTime", "", [](COvalinkCtrl& c, const Args&) { return c.UnderConstruction(); }},
    {"JS_GetFrameInterval", "", [](COvalinkCtrl& c, const Args&) { return c.JS_GetFrameInterval(); }},
    {"JS_SetFrameInterval", "n", [](COvalinkCtrl& c, const Args& a) { return c.JS_SetFrameInterval(a.N(0)); }},
    {"JS_OpenPlayerExt", "s", [](COvalinkCtrl& c, const Args& a) { return c.JS_OpenPlayerExt(a.S(0)); }},
    {"JS_RotateStart", "", [](COvalinkCtrl& c, const Args&) { return c.JS_RotateStart(); }},
    {"JS_RotateStop", "", [](COvalinkCtrl& c, const Args&) { return c.JS_RotateStop(); }},
    {"JS_SaveAs", "n", [](COvalinkCtrl& c, const Args& a) { return c.JS_SaveAs(a.N(0)); }},
    {"AboutBox", "", [](COvalinkCtrl& c, const Args&) { return c.AboutBox(); }},
};
// Adding or removing a table entry must change this count as well.
static_assert(std::size(kMethods) == 30);

}  // namespace

// Names are compared exactly, so case matters; the first entry with the name decides, and wrong
// arguments give kBadArguments without trying later entries.
int COvalinkCtrl::Invoke(std::string_view name, const std::vector<MethodArg>& args) {
  for (const auto& m : kMethods) {
    if (m.name != name) continue;
    const Args a(args);
    if (!a.Match(m.signature)) return kBadArguments;
    return m.call(*this, a);
  }
  return kNoSuchMethod;
}

void COvalinkCtrl::Command(int id) {
  if (!frame_) return;
  // Ids kCmdCam1..kCmdCam1 + 5 toggle windows 0..5: kCmdCam1 + 2 flips camera 3 to the opposite of
  // the session's state, and only with a session, camera control enabled, viewing allowed and no
  // rotation running.
  if (id >= kCmdCam1 && id < kCmdCam1 + 6) {
    const int index = id - kCmdCam1;
    auto* session = frame_->session();
    if (session && (Mask() & mask::kCamCtrl) && frame_->MayView(index) && !frame_->rotating())
      frame_->SetCameraOn(index, !session->IsCameraOn(index));
    return;
  }
  switch (id) {
    // All-on and all-off check only the camera-control bit, not rotation or viewing rights.
    case kCmdAllOn: if (Mask() & mask::kCamCtrl) frame_->AllCameras(true); break;
    case kCmdAllOff: if (Mask() & mask::kCamCtrl) frame_->AllCameras(false); break;
    case kCmdRotate: JS_RotateCamera(); break;
    case kCmdServiceServer: JS_OpenServerCfg(); break;
    case kCmdBeepDoMask: JS_OpenBeepDoMaskCtrl(); break;
    case kCmdDiskManager: JS_OpenDiskManager(); break;
    case kCmdPlayer: JS_OpenPlayer(); break;
    case kCmdInfo: JS_OpenInfoDlg(); break;
    case kCmdVoice: JS_VoiceConnect(); break;
    case kAboutCommand: AboutBox(); break;
    // Unknown ids are only logged.
    default: Log().Debug("unknown command " + std::to_string(id));
  }
}

void COvalinkCtrl::CameraCommand(int camera, int id) {
  // A bad camera is ignored silently. The service command needs a session and opens the sheet on
  // the record page; the others forward to the scripting methods and drop their results.
  if (!CameraInRange(camera)) return;
  switch (id) {
    case kCmdServiceCamera:
      if (frame_->session()) CControlDialogs(*frame_).CameraSheet(camera, kPageRecord);
      break;
    case kCmdConfiguration: JS_OpenCameraCfg(camera); break;
    case kCmdPtz: JS_OpenCameraPTZ(camera); break;
    case kCmdSnapshot: JS_Snapshot(camera); break;
    case kCmdRecord: JS_Record(camera); break;
    default: Log().Debug("unknown camera command " + std::to_string(id));
  }
}

}  // namespace qv::control
