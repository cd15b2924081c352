// CQuvaMainFrame: the window the control creates inside itself. It interprets the properties,
// starts the session with one camera window per camera, and carries out what the toolbar, the
// context menu and the scripting methods ask for: switching cameras, rotation, the single-camera
// view, the frame-rate and dwell-time lists, the status panes and the layout; it also starts
// the player.
//
// Threads: every member runs on the control's thread except Snapshot(), Window() and the
// picture calls, which any thread may use. Session and timer messages reach the main frame
// through `post`, which runs a task on the control's thread.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>
#include <string>

#include "common/platform/registry.h"
#include "common/platform/timer_service.h"
#include "common/platform/ui_sink.h"
#include "mirado/control/child_frame.h"
#include "mirado/control/device_control.h"
#include "mirado/control/dialog_sink.h"
#include "mirado/control/frame_rules.h"
#include "mirado/control/properties.h"
#include "mirado/net/live_session.h"
#include "mirado/net/platform_bridge.h"
#include "mirado/record/disk_manager.h"
#include "mirado/record/session_settings.h"

namespace qv::control {

inline constexpr std::string_view kMsgFrameRateLocked = "You can not change frame rate when server toolbar is shown.";
inline constexpr std::string_view kMsgStatusbar = "Unable to create Statusbar.";

// The player's start failure: "Can't find \"<program>\" on your path.\n\nPlease, uninstall ...".
std::string PlayerNotFoundText(std::string_view program);

// The recording store of a session as the main frame sees it.
class SessionRecorder {
 public:
  virtual ~SessionRecorder() = default;
  // The recording side of camera window `index` named `cameraName`, or null. Control thread,
  // during the start (the session's pre-record queue of the camera may not exist yet).
  virtual std::unique_ptr<CameraRecording> MakeCameraRecording(int index, const std::string& cameraName,
                                                               net::CLiveSession& session) = 0;
  // The folder recordings go to now (native path), nullopt when there is none yet. Any thread.
  virtual std::optional<std::filesystem::path> CurrentFolder() const = 0;
  // Control thread, after the session stopped.
  virtual void Close() {}
  // The settings of the pages (recording, motion, relays, beep) as kept now. Any thread.
  virtual record::SessionSettings Settings() const { return {}; }
  // Takes confirmed page settings: the cameras use them from their next picture on, and the
  // settings file is written (a failure is returned). Control thread.
  virtual Result<void> ApplySettings(const record::SessionSettings&) { return {}; }
  // The disk manager for its dialog, or null. Control thread.
  virtual record::CDiskManager* DiskManager() { return nullptr; }
};

// Opens the recording store of a session: the disk manager and the settings of the server
// `info` (its six-character id names its files) in the configuration folder of module
// `serverIndex`. An error carries the message to show.
using RecorderOpener =
    std::function<Result<std::unique_ptr<SessionRecorder>>(int serverIndex, const net::ServerInfo& info)>;

struct MainFrameEnv {
  platform::UiSink* ui = nullptr;
  platform::TimerService* timers = nullptr;
  std::function<void(std::function<void()>)> post;  // runs a task on the control's thread
  std::function<void()> stateChanged;
  std::function<void(int camera)> pictureReady;
  RecorderOpener openRecorder;                      // empty: nothing is recorded
  int receiveTimeoutMs = 10000;                     // tests shorten the stream's waits
  int retryDelayMs = 10000;
  std::function<void(int frequencyHz, int durationMs)> tone;  // the alarm sound (beep thread)
  DialogSink* dialogs = nullptr;                    // null: every dialog counts as cancelled
};

class CQuvaMainFrame final : public net::SessionEvents {
 public:
  explicit CQuvaMainFrame(MainFrameEnv env);
  ~CQuvaMainFrame() override;

  // The creation of the main frame's window: interprets `props`, starts the session on
  // `serverAddress` and applies the presets. False when the session could not start (the frame
  // then stays empty).
  bool Create(const ControlProperties& props, std::string serverAddress, int width, int height);
  // The stop sequence; idempotent.
  void Destroy();

  // Switching a camera from the toolbar or a script: leaves the single-camera view, stops the
  // rotation, switches and remembers the camera for rotation.
  void SetCameraOn(int index, bool on);
  void AllCameras(bool on);
  int RotateStart();   // -1 not enabled, 1 already rotating, -3 fewer than two slots, 0 started
  int RotateStop();    // -1 not enabled, 0 not rotating or stopped
  int RotateToggle();
  void ToggleSingleView(int index);
  void SelectFrameRate(int entry);
  void SelectDwellTime(int entry);
  void SetWantedPause(int tensOfMs);
  int wantedPause() const { return wantedPause_; }
  // Starts the player in `folder` (native), or in the current recording folder (or the default
  // folder); 0, or -1 after the failure message.
  int OpenPlayer(std::optional<std::filesystem::path> folder);
  void Resize(int width, int height);
  // Publishes the state again (something the snapshot shows changed).
  void Refresh() { Publish(); }
  void ShowMessage(std::string_view text, unsigned style = platform::kMbOk | platform::kMbIconWarning);

  // Session messages (net::SessionEvents): posted to the control's thread.
  void PostCameraState(int cameraIndex, int state) override;
  void PostScheduleCheck() override;

  // The window of camera index 0..5, or null. Control thread.
  CChildFrame* Window(int index) const { return index >= 0 && index < 6 ? windows_[index] : nullptr; }
  platform::UiSink& ui() const { return *env_.ui; }

  // Any thread.
  MainFrameState Snapshot() const;
  // The camera's waiting picture with its frame buffer; the picture keeps the pool alive.
  bool TakePicture(int camera, FacePicture& picture, PictureInfo& info) const;
  void PictureShown(int camera) const;

  // The device side of the session (null until it runs), the recorder (null without one), the
  // dialogs' sink and the settings sheets' values. Control thread.
  CDeviceControl* device() const { return device_.get(); }
  SessionRecorder* recorder() const { return recorder_.get(); }
  DialogSink* dialogs() const { return env_.dialogs; }
  // The page settings (the recorder's, or kept here for this session without one).
  record::SessionSettings PageSettings() const;
  // Takes confirmed page settings: recorder, relay and beep control; false after the message.
  bool ApplyPageSettings(const record::SessionSettings& settings);
  // Takes the display and PTZ values of the settings file for camera index `index` and saves.
  void ApplyCameraFile(int index, const device::WcfCamera& values);
  // "Clear password on this PC": the password kept with the server's login is forgotten.
  void ClearStoredPassword();

  const ControlSettings& settings() const { return settings_; }
  net::CLiveSession* session() const { return sessionStarted_ ? session_.get() : nullptr; }
  bool rotating() const { return rotating_; }
  bool serverToolbarShown() const { return settings_.serverToolbar; }
  const std::string& serverAddress() const { return serverAddress_; }
  int cameraCount() const;
  bool MayView(int index) const;
  std::array<int, 6>& cameraSlots() { return settings_.cameraSlots; }
  std::optional<std::filesystem::path> RecordingFolder() const;

 private:
  void OnCameraState(int index, int state);
  void SwitchWindow(int index, bool on);
  void LeaveSingleView();
  void RotationStep();
  void StartRotationTimer();
  void StartMinuteTimer();
  void ScheduleCheck();
  void Layout();
  void Publish();
  std::unique_ptr<net::CameraWindow> MakeWindow(int index);
  void StartDevice();
  void OnDevicePane(int pane, const std::string& text, int code);
  Result<void> OpenRecorder();

  MainFrameEnv env_;
  ControlSettings settings_;
  std::string serverAddress_;
  platform::Registry registry_;
  // Shared with the pictures handed to the face, which may outlive the frame.
  std::shared_ptr<net::BlockPool> pool_ = std::make_shared<net::BlockPool>();
  std::unique_ptr<net::UiSinkNetUi> netUi_;
  std::unique_ptr<net::CLiveSession> session_;
  std::unique_ptr<SessionRecorder> recorder_;
  std::unique_ptr<CDeviceControl> device_;
  std::atomic<CDeviceControl*> deviceLive_{nullptr};  // device_ for the worker thread
  record::SessionSettings localSettings_;               // without a recorder
  std::string relayText_{"DO STATUS"};
  // Written on the control's thread only, under the unique lock; other threads read them under
  // the shared lock (the windows live until the session stops).
  mutable std::shared_mutex windowsMutex_;
  std::array<CChildFrame*, 6> windows_{};
  bool recorderFailed_ = false;
  std::atomic<bool> sessionStarted_{false};
  bool destroyed_ = false;

  int width_ = 0, height_ = 0;
  std::atomic<int> wantedPause_{0};
  int frameRateChoice_ = 0;
  int dwellChoice_ = 2;
  bool rotating_ = false;
  RotationOrder rotation_;
  platform::TimerId rotationTimer_ = 0;
  platform::TimerId minuteTimer_ = 0;
  std::array<Rect, 6> cameraRects_{};
  int singleCamera_ = -1;
  std::array<bool, 6> savedOn_{};
  std::array<int, 6> paneState_{};
  std::array<int, 6> paneCounter_{};
  int beepState_ = kPaneBeepOff;
  // The session's alarm state: bit i = the control's own motion detection sees motion on camera i.
  std::atomic<uint8_t> alarmState_{0};

  mutable std::mutex stateMutex_;
  MainFrameState published_;
};

}  // namespace qv::control
