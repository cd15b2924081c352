/*
 * Builds and drives the device side of a session. The constructor derives the output mask from the
 * server's output count and wires the alarm control's hooks: one releases the beep thread, the
 * other sends a set-relays request through Server(). Server() copies the fixed server fields and
 * reads the login under the mutex, so a command on any thread goes out with the login in force at
 * that moment. OpenSettingsFile must run before SaveWcf can write to disk; until then, saves stay
 * in memory. EvaluateFrame passes each frame header to the relay evaluation and then the beep
 * evaluation, with local time, a steady millisecond count and the cameras' alarm flag.
 */
#include "mirado/control/device_control.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "common/log.h"

namespace qv::control {
namespace {

const Logger& Log() {
  static const Logger logger("device");
  return logger;
}

// The steady clock keeps hold-time arithmetic unaffected by wall-clock changes.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

device::AlarmSettings AlarmSettingsOf(const record::SessionSettings& s) {
  device::AlarmSettings a;
  // Only the relay and beep bits of the stored mask survive; beepEnabled can add the beep bit but
  // never clears a stored one.
  a.controlMask = s.relayControlMask & (device::kMaskRelayBits | device::kMaskBeepBit);
  if (s.beepEnabled) a.controlMask |= device::kMaskBeepBit;
  for (std::size_t i = 0; i < device::kMaxOutputs; ++i) {
    a.holdSeconds[i] = s.relays[i].holdSeconds;
    a.relayConditions[i] = s.relays[i].conditions;
  }
  a.beepHoldSeconds = s.beep.holdSeconds;
  a.beepConditions = s.beep.conditions;
  return a;
}

CDeviceControl::CDeviceControl(DeviceEnv env, std::string serverAddress, int moduleNumber, const net::ServerInfo& info,
                               const net::Login& login)
    : env_(std::move(env)),
      transport_(std::move(serverAddress), *env_.ui),
      module_(moduleNumber),
      cgiVersion_(info.kernelVersion),
      outputCount_(info.outputCount),
      outputMask_(info.outputCount >= 6 ? 0x3Fu : (1u << std::max(0, info.outputCount)) - 1),
      login_{login.user, login.password},
      alarms_(info.outputCount, device::AlarmHooks{env_.pane, [this] { beep_.Release(); },
                                                   [this](uint32_t bits) { device::SetRelays(Server(), bits); }}),
      beep_(env_.tone) {
  alarms_.SetCapability(outputMask_);
}

CDeviceControl::~CDeviceControl() { Stop(); }

void CDeviceControl::Start() { beep_.Start(); }

void CDeviceControl::Stop() { beep_.Stop(); }

void CDeviceControl::OpenSettingsFile(const std::filesystem::path& configFolder, std::string_view serverId) {
  // An empty id leaves wcfPath_ empty, so SaveWcf keeps the values for this session only.
  if (serverId.empty()) return;
  std::error_code ec;
  // The error_code overload does not throw, and a failure to create the folder is not reported
  // here.
  std::filesystem::create_directories(configFolder, ec);
  const auto path = device::WcfPath(configFolder, serverId);
  auto opened = device::OpenWcf(path);
  std::lock_guard lock(mutex_);
  // The path is kept even when opening fails, so a later SaveWcf still tries to write there.
  wcfPath_ = path;
  if (!opened) {
    Log().Warning("settings file: " + opened.error().message);
    return;
  }
  wcf_ = std::move(*opened);
}

device::WcfFile CDeviceControl::wcf() const {
  std::lock_guard lock(mutex_);
  return wcf_;
}

bool CDeviceControl::SaveWcf(const device::WcfFile& file) {
  std::filesystem::path path;
  {
    std::lock_guard lock(mutex_);
    wcf_ = file;
    path = wcfPath_;
  }
  if (path.empty()) return true;  // no server id: the values live for this session only
  // wcf_ already holds `file`, so the values stay in memory even when this write fails.
  if (auto saved = device::SaveWcf(path, file); !saved) {
    env_.ui->ShowMessage("The settings could not be saved: " + saved.error().message, device::kCaption,
                         platform::kMbOk | platform::kMbIconError);
    return false;
  }
  return true;
}

device::DeviceServer CDeviceControl::Server() const {
  device::DeviceServer s;
  s.transport = &transport_;
  s.ui = env_.ui;
  s.moduleNumber = module_;
  s.cgiVersion = cgiVersion_;
  s.outputCount = outputCount_;
  // Only the login can change after construction, so only the login is read under the lock.
  std::lock_guard lock(mutex_);
  s.login = login_;
  return s;
}

bool CDeviceControl::IsRoot() const {
  std::lock_guard lock(mutex_);
  return login_.user == "root";
}

void CDeviceControl::SetLogin(const device::Credentials& login) {
  std::lock_guard lock(mutex_);
  login_ = login;
}

void CDeviceControl::EvaluateFrame(const uint8_t* header) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int64_t ms = SteadyMs();
  // With no alarmState hook the frame counts as no alarm; any nonzero bit counts as an alarm.
  const bool alarm = env_.alarmState && env_.alarmState() != 0;
  alarms_.EvaluateRelays(header, local, ms, alarm);
  alarms_.EvaluateBeep(header, local, ms, alarm);
}

}  // namespace qv::control
