// The device side of one session: the server as the device commands see it (address, module,
// generation, the login they are sent with, root after a root login), the automatic relay and
// beep control that every displayed frame runs, the alarm-sound thread, and the per-server
// settings file (".wcf") with the display and PTZ values of the cameras.
//
// Threads: EvaluateFrame runs on the session's worker thread; everything else on the control's
// thread. The login and the settings are guarded, so the worker's set-relays requests and the
// control thread's commands may run at once.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/platform/ui_sink.h"
#include "mirado/device/beep_thread.h"
#include "mirado/device/device_link.h"
#include "mirado/device/relay.h"
#include "mirado/device/wcf.h"
#include "mirado/net/server_info.h"
#include "mirado/record/session_settings.h"

namespace qv::control {

struct DeviceEnv {
  platform::UiSink* ui = nullptr;
  std::function<void(int frequencyHz, int durationMs)> tone;  // beep thread
  std::function<void(int pane, std::string text, int code)> pane;  // worker thread; must not block
  std::function<uint8_t()> alarmState;                        // the cameras' own alarm bits
};

// The relay, beep and recording values of the settings pages, from the session settings.
device::AlarmSettings AlarmSettingsOf(const record::SessionSettings& s);

class CDeviceControl {
 public:
  CDeviceControl(DeviceEnv env, std::string serverAddress, int moduleNumber, const net::ServerInfo& info,
                 const net::Login& login);
  ~CDeviceControl();  // Stop()

  // The alarm-sound thread, started and stopped with the session.
  void Start();
  void Stop();

  // Opens "<serverId>.wcf" in `configFolder` (created or repaired as needed); a failure is
  // logged and the values stay in memory.
  void OpenSettingsFile(const std::filesystem::path& configFolder, std::string_view serverId);
  device::WcfFile wcf() const;
  // Keeps `file` and writes it; a failed write is shown. Control thread.
  bool SaveWcf(const device::WcfFile& file);

  // The server for a device command: a copy with the login in force. Any thread.
  device::DeviceServer Server() const;
  bool IsRoot() const;
  // A root login proved by the root dialog or the login of a newer server. Control thread.
  void SetLogin(const device::Credentials& login);

  // The automatic control's settings (relay and beep pages, mask dialog). Any thread.
  void SetAlarmSettings(device::AlarmSettings settings) { alarms_.SetSettings(std::move(settings)); }
  device::AlarmSettings alarmSettings() const { return alarms_.settings(); }
  uint32_t outputMask() const { return outputMask_; }
  int outputCount() const { return outputCount_; }

  // After the recording decision of a frame: the relay and beep evaluation. Worker thread.
  void EvaluateFrame(const uint8_t* header);

 private:
  DeviceEnv env_;
  mutable device::NetTransport transport_;  // keeps no state between requests
  int module_;
  uint32_t cgiVersion_;
  int outputCount_;
  uint32_t outputMask_;
  mutable std::mutex mutex_;
  device::Credentials login_;
  std::filesystem::path wcfPath_;
  device::WcfFile wcf_;
  device::CAlarmControl alarms_;
  device::CBeepThread beep_;
};

}  // namespace qv::control
