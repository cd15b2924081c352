// The main frame's device side: the session's CDeviceControl, the status panes it updates, and
// the page settings that the dialogs confirm (kept by the recorder, or here without one).
#include "common/platform/drive_map.h"
#include "common/platform/qv_home.h"
#include "mirado/control/main_frame.h"

namespace qv::control {

// Builds the CDeviceControl for the current session, loads the stored per-camera display settings
// into the windows, pushes the alarm settings and only then starts the device; deviceLive_ is set
// last, after Start has run.
void CQuvaMainFrame::StartDevice() {
  DeviceEnv env;
  env.ui = env_.ui;
  env.tone = env_.tone;
  // The pane callback does not touch the frame itself: it moves the text into a task given to
  // env_.post, so OnDevicePane runs wherever that task is run, on its own copy of the text.
  env.pane = [this](int pane, std::string text, int code) {
    env_.post([this, pane, text = std::move(text), code] { OnDevicePane(pane, text, code); });
  };
  // The device gets a reader rather than a value, so each call sees the alarm state current at
  // that moment.
  env.alarmState = [this] { return alarmState_.load(); };
  device_ = std::make_unique<CDeviceControl>(std::move(env), serverAddress_, settings_.serverIndex, session_->info(),
                                             session_->login());
  // The settings file is opened only when both the drive map and the config folder resolve;
  // otherwise wcf() below is read without it.
  if (auto drives = platform::DriveMap::Open()) {
    if (auto folder = record::ControlConfigFolder(registry_, *drives, platform::QvHome(), settings_.serverIndex))
      device_->OpenSettingsFile(*folder, session_->info().serverId);
  }
  // The stored display settings; the page's HFlip, VFlip and TimeDisplay params come after them.
  const device::WcfFile file = device_->wcf();
  for (int i = 0; i < cameraCount(); ++i) {
    const device::WcfCamera c = file.camera(i);
    windows_[i]->SetMirror(c.mirrorH, c.mirrorV);
    windows_[i]->SetTimePosition(static_cast<TimePosition>(c.timePosition));
  }
  // PageSettings prefers the recorder's settings, so with a recorder present these are the
  // recorder's values.
  device_->SetAlarmSettings(AlarmSettingsOf(PageSettings()));
  device_->Start();
  deviceLive_ = device_.get();
}

// Only the relay and beep panes change state; a beep code equal to kBeepOnCode means on and any
// other code off, and every pane id still ends in Publish.
void CQuvaMainFrame::OnDevicePane(int pane, const std::string& text, int code) {
  if (pane == device::kPaneRelay) relayText_ = text;
  else if (pane == device::kPaneBeep) beepState_ = code == device::kBeepOnCode ? kPaneBeepOn : kPaneBeepOff;
  Publish();
}

record::SessionSettings CQuvaMainFrame::PageSettings() const {
  return recorder_ ? recorder_->Settings() : localSettings_;
}

bool CQuvaMainFrame::ApplyPageSettings(const record::SessionSettings& settings) {
  // When saving through the recorder fails, the user sees the error and false is returned before
  // the device gets the new alarm settings.
  if (recorder_) {
    if (auto applied = recorder_->ApplySettings(settings); !applied) {
      ShowMessage("The settings could not be saved: " + applied.error().message,
                  platform::kMbOk | platform::kMbIconError);
      return false;
    }
  } else {
    localSettings_ = settings;
  }
  if (device_) device_->SetAlarmSettings(AlarmSettingsOf(settings));
  return true;
}

// Reads the whole file, replaces one camera and saves it all back, then copies the same values
// into the window so that the display matches what was stored.
void CQuvaMainFrame::ApplyCameraFile(int index, const device::WcfCamera& values) {
  if (!device_ || !Window(index)) return;
  device::WcfFile file = device_->wcf();
  file.SetCamera(index, values);
  device_->SaveWcf(file);
  windows_[index]->SetMirror(values.mirrorH, values.mirrorV);
  windows_[index]->SetTimePosition(static_cast<TimePosition>(values.timePosition));
  Publish();
}

}  // namespace qv::control
