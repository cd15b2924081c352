/*
 * Starts and runs one server's live view. Create reads the properties and the remembered login,
 * then starts the session; the session calls MakeWindow once per camera, which builds each camera
 * window with its hooks and may open the recorder. The toolbar, menu and script commands change
 * which cameras the session has on, then call Layout to place the windows that are on and Publish
 * to build a MainFrameState under stateMutex_. Snapshot lets other threads copy that state and add
 * each window's live values under the shared windows lock. Timers post their work to the control's
 * thread, and Destroy takes everything down in order.
 */
#include "mirado/control/main_frame.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "common/log.h"
#include "mirado/control/control_log.h"
#include "common/platform/drive_map.h"
#include "common/platform/process.h"
#include "common/platform/qv_home.h"
#include "mirado/net/messages.h"

namespace qv::control {
namespace {

// Pixel heights of a toolbar and a status bar. Layout and Publish take them off the frame's
// height, and Layout takes them again off each camera rectangle.
constexpr int kToolbarHeight = 28;
constexpr int kStatusHeight = 18;

// Where a server's remembered login lives in the registry file.
std::string LoginKey(std::string_view address) {
  // The key is the control key followed by "\Login\" and the address exactly as given, so two
  // spellings of one server keep two logins.
  return std::string(platform::kControlKey) + "\\Login\\" + std::string(address);
}

// A value that is missing keeps the Login's default. The stream key is copied byte by byte up to
// the shorter of the array and the stored text.
net::Login LoadLogin(const platform::Registry& registry, std::string_view address) {
  net::Login login;
  const std::string key = LoginKey(address);
  if (auto v = registry.QueryString(key, "User")) login.user = *v;
  if (auto v = registry.QueryString(key, "Password")) login.password = *v;
  if (auto v = registry.QueryString(key, "Stream Key"))
    for (std::size_t i = 0; i < login.streamKey.size() && i < v->size(); ++i)
      login.streamKey[i] = static_cast<uint8_t>((*v)[i]);
  return login;
}

void SaveLogin(platform::Registry& registry, std::string_view address, const net::Login& login) {
  const std::string key = LoginKey(address);
  std::string streamKey;
  // Zero bytes are left out, so the stored text holds only the key's nonzero bytes, and LoadLogin
  // fills the array from the front.
  for (uint8_t c : login.streamKey)
    if (c) streamKey.push_back(static_cast<char>(c));
  // Each of the three values is written on its own. A failed write is logged, the others are still
  // tried, and the caller learns nothing.
  for (auto [name, value] : {std::pair<const char*, std::string>{"User", login.user}, {"Password", login.password},
                             {"Stream Key", streamKey}})
    if (auto r = registry.SetString(key, name, value); !r) Log().Warning("login not kept: " + r.error().message);
}

// Returns the first entry in 0..entries-1 whose value equals `value`. For example, a dwell time
// that no entry of the first 7 gives falls back to entry 2.
int EntryOf(int value, int entries, int (*valueOf)(int), int fallback) {
  for (int i = 0; i < entries; ++i)
    if (valueOf(i) == value) return i;
  return fallback;
}

}  // namespace

std::string PlayerNotFoundText(std::string_view program) {
  return "Can't find \"" + std::string(program) +
         "\" on your path.\n\nPlease, uninstall this activex control and reinstall.";
}

CQuvaMainFrame::CQuvaMainFrame(MainFrameEnv env) : env_(std::move(env)) {}

CQuvaMainFrame::~CQuvaMainFrame() { Destroy(); }

// Zero before a successful start and after Destroy, so every loop over the cameras is empty then.
int CQuvaMainFrame::cameraCount() const { return sessionStarted_ ? session_->cameraCount() : 0; }

bool CQuvaMainFrame::MayView(int index) const {
  // Bit `index` of the view rights decides. With rights 0b101, only cameras 0 and 2 may be viewed.
  return sessionStarted_ && index >= 0 && index < cameraCount() && ((session_->info().rights.view >> index) & 1);
}

void CQuvaMainFrame::ShowMessage(std::string_view text, unsigned style) {
  env_.ui->ShowMessage(text, "Mirado", style);
}

bool CQuvaMainFrame::Create(const ControlProperties& props, std::string serverAddress, int width, int height) {
  settings_ = Interpret(props);
  serverAddress_ = std::move(serverAddress);
  width_ = width;
  height_ = height;
  wantedPause_ = settings_.wantedPause;
  frameRateChoice_ = EntryOf(settings_.wantedPause, 6, FrameRatePause, 0);
  dwellChoice_ = EntryOf(settings_.dwellMs, 7, DwellTimeMs, 2);
  // Published at once, so the face has the size and lists before the session connects.
  Publish();
  // The installer's values are written on first use; then they are read as the session needs.
  if (auto ensured = platform::EnsureControlKey(registry_); !ensured)
    Log().Warning("control key: " + ensured.error().message);
  auto paths = platform::ReadControlPaths(registry_);
  // Marks the failure directly in published_ and raises the revision, without a full Publish, then
  // tells the face.
  auto fail = [&] {
    std::lock_guard lock(stateMutex_);
    published_.phase = SessionPhase::Failed;
    ++published_.revision;
    if (env_.stateChanged) env_.stateChanged();
    return false;
  };
  if (!paths) {
    ShowMessage(net::msg::kRegistryError, platform::kMbOk | platform::kMbIconError);
    return fail();
  }
  // Both netUi_ and pool_ must exist before the session, which keeps references to them and to
  // this frame as its events sink.
  netUi_ = std::make_unique<net::UiSinkNetUi>(*env_.ui);
  session_ = std::make_unique<net::CLiveSession>(*pool_, *netUi_, *this);
  net::SessionParams p;
  p.serverIndex = settings_.serverIndex;
  p.serverAddress = serverAddress_;
  p.userIdProperty = settings_.userId;
  p.userPwdProperty = settings_.userPwd;
  p.storedLogin = LoadLogin(registry_, serverAddress_);
  p.connectTestMs = settings_.timeoutMs;
  p.wantedPause = wantedPause_;
  p.receiveTimeoutMs = env_.receiveTimeoutMs;
  p.retryDelayMs = env_.retryDelayMs;
  p.saveLogin = [this](const net::Login& login) { SaveLogin(registry_, serverAddress_, login); };
  // Start calls MakeWindow for each camera, and MakeWindow sets recorderFailed_, so a recorder
  // that did not open stops the frame even when the session itself started.
  auto started = session_->Start(p, [this](int index) { return MakeWindow(index); });
  if (!started || recorderFailed_) {
    {
      // The raw window pointers are dropped under the unique lock before the session that owns the
      // windows stops, so Snapshot and the picture calls can no longer reach them.
      std::unique_lock lock(windowsMutex_);
      windows_ = {};
    }
    if (started) session_->Stop();
    recorder_.reset();
    Log().Warning("the session did not start" + (started ? std::string() : ": " + started.error().message));
    return fail();
  }
  // Set only after a successful start; cameraCount, MayView and SwitchWindow do nothing useful
  // until then.
  sessionStarted_ = true;
  StartDevice();
  for (int i = 0; i < cameraCount(); ++i) {
    paneState_[i] = kPaneIdle;
    if (!settings_.preCamSet) continue;
    windows_[i]->SetMirror(settings_.hflip[i], settings_.vflip[i]);
    windows_[i]->SetTimePosition(settings_.timeDisplay[i]);
  }
  {
    std::lock_guard lock(stateMutex_);
    published_.phase = SessionPhase::Running;
  }
  // Only preset cameras the user may view are switched on. RotateStart still needs at least two
  // set slots, or it returns -3 and the cameras stay as switched.
  if (settings_.preCamSet) {
    for (int i = 0; i < cameraCount(); ++i)
      if (settings_.cameraSlots[i] >= 0 && MayView(i)) SwitchWindow(i, true);
    if (settings_.rotateStart) RotateStart();
  }
  // The schedules are looked at once at the start, then at every full minute.
  ScheduleCheck();
  StartMinuteTimer();
  // Layout runs before Publish so the published rectangles match the cameras that are on.
  Layout();
  Publish();
  return true;
}

// Runs during Start on the control's thread. The recorder is opened only while building camera 0,
// and only when the function mask allows recording and an opener exists, so each session tries it
// once. After a failure recorder_ stays null and every window is built without recording.
std::unique_ptr<net::CameraWindow> CQuvaMainFrame::MakeWindow(int index) {
  const auto& info = session_->info();
  if (index == 0 && (settings_.functionMask & mask::kRecRelayBeep) && env_.openRecorder) {
    if (auto opened = OpenRecorder(); !opened) {
      recorderFailed_ = true;
      ShowMessage(opened.error().message, platform::kMbOk | platform::kMbIconError);
    }
  }
  std::string name = net::QueryCameraName(serverAddress_, session_->login(), settings_.serverIndex, index, info.kernelVersion, *netUi_);
  ChildFrameHooks hooks;
  hooks.pictureReady = env_.pictureReady;
  hooks.stateChanged = env_.stateChanged;
  hooks.cameraState = [this](int i, int state) { PostCameraState(i, state); };
  hooks.alarmState = [this] { return alarmState_.load(); };
  // Atomic bit updates keep the other cameras' bits. Motion on camera 2 sets 0x04, and its end
  // clears only 0x04.
  hooks.setAlarm = [this](int i, bool motion) {
    const auto bit = static_cast<uint8_t>(1u << i);
    if (motion) alarmState_.fetch_or(bit);
    else alarmState_.fetch_and(static_cast<uint8_t>(~bit));
  };
  // The window may call this off the control's thread, so the message box is posted there.
  hooks.showMessage = [this](std::string text) {
    env_.post([this, text = std::move(text)] { ShowMessage(text); });
  };
  // deviceLive_ is null before StartDevice and after Destroy, so frames are judged only while the
  // device side runs.
  hooks.afterDecision = [this](const uint8_t* header) {
    if (auto* device = deviceLive_.load()) device->EvaluateFrame(header);
  };
  hooks.freeFrameBuffers = [this] { return session_->FreeFrameBuffers(); };  // the session outlives its windows
  auto recording = recorder_ ? recorder_->MakeCameraRecording(index, name, *session_) : nullptr;
  auto window = std::make_unique<CChildFrame>(index, std::move(name), info.serverName, info.osType != "LINUX", *pool_,
                                              std::move(hooks), std::move(recording));
  // The session keeps the returned window; windows_ keeps only a pointer, registered under the
  // unique lock.
  std::unique_lock lock(windowsMutex_);
  windows_[index] = window.get();
  return window;
}

void CQuvaMainFrame::ClearStoredPassword() {
  // The password is overwritten with an empty value, so the next LoadLogin reads an empty
  // password.
  if (auto r = registry_.SetString(LoginKey(serverAddress_), "Password", ""); !r)
    ShowMessage("The password could not be cleared: " + r.error().message, platform::kMbOk | platform::kMbIconError);
}

Result<void> CQuvaMainFrame::OpenRecorder() {
  auto opened = env_.openRecorder(settings_.serverIndex, session_->info());
  if (!opened) return opened.error();
  recorder_ = std::move(*opened);
  return {};
}

// Runs at most once. Timers are killed first so no new tick is posted; ticks already posted check
// rotating_ or destroyed_.
void CQuvaMainFrame::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (env_.timers) {
    if (rotationTimer_) env_.timers->Kill(rotationTimer_);
    if (minuteTimer_) env_.timers->Kill(minuteTimer_);
  }
  rotationTimer_ = minuteTimer_ = 0;
  rotating_ = false;
  {
    std::unique_lock lock(windowsMutex_);
    // The windows' share of the revision stays in it, so that it keeps growing.
    uint64_t versions = 0;
    // Snapshot adds each window's status version to the revision. Folding those versions in here
    // keeps the revision the face sees from going back once the windows are gone.
    for (const auto* w : windows_) versions += w ? w->statusVersion() : 0;
    std::lock_guard state(stateMutex_);
    published_.revision += versions;
    windows_ = {};
    sessionStarted_ = false;
  }
  if (session_) session_->Stop();
  // Cleared before the device stops, so a frame still in flight no longer reaches it.
  deviceLive_ = nullptr;
  if (device_) device_->Stop();  // the alarm sound ends with the session
  // The store goes with the session: another control may take the server's store at once.
  if (recorder_) recorder_->Close();
  recorder_.reset();
  // Leaves the phase Stopped with no cameras and a raised revision.
  std::lock_guard lock(stateMutex_);
  published_.phase = SessionPhase::Stopped;
  published_.cameras.clear();
  ++published_.revision;
}

// The camera window and pane follow what the session reports afterwards, not `on`, so a switch the
// session refuses leaves both showing off.
void CQuvaMainFrame::SwitchWindow(int index, bool on) {
  if (!sessionStarted_ || index < 0 || index >= cameraCount()) return;
  session_->SetCameraOn(index, on);
  windows_[index]->SetOn(session_->IsCameraOn(index));
  paneState_[index] = session_->IsCameraOn(index) ? kPaneReceiving : kPaneIdle;
}

void CQuvaMainFrame::SetCameraOn(int index, bool on) {
  if (!sessionStarted_ || index < 0 || index >= cameraCount()) return;
  LeaveSingleView();
  if (rotating_) RotateStop();
  SwitchWindow(index, on);
  // The slot holds the camera's own index or -1; the rotation and RotateStop read it.
  settings_.cameraSlots[index] = on ? index : -1;
  Layout();
  Publish();
}

void CQuvaMainFrame::AllCameras(bool on) {
  if (!sessionStarted_) return;
  LeaveSingleView();
  if (rotating_) RotateStop();
  for (int i = 0; i < cameraCount(); ++i) {
    // Switching on passes over cameras the user may not view; switching off reaches every camera.
    if (on && !MayView(i)) continue;
    SwitchWindow(i, on);
    settings_.cameraSlots[i] = on ? i : -1;
  }
  Layout();
  Publish();
}

int CQuvaMainFrame::RotateStart() {
  // The function mask is checked before the slots and the session, so a disabled rotation always
  // answers -1.
  if (!(settings_.functionMask & mask::kRotate)) return -1;
  if (rotating_) return 1;
  if (RotationOrder::CountSet(settings_.cameraSlots) < 2) return -3;
  if (!sessionStarted_) return -3;
  LeaveSingleView();
  rotating_ = true;
  // Every window goes off first; RotationStep then switches on one camera, so only one is shown at
  // a time.
  for (int i = 0; i < cameraCount(); ++i) SwitchWindow(i, false);
  RotationStep();
  StartRotationTimer();
  Layout();
  Publish();
  return 0;
}

void CQuvaMainFrame::StartRotationTimer() {
  if (!env_.timers) return;
  if (rotationTimer_) env_.timers->Kill(rotationTimer_);
  // A dwell time of 0 ("DwellTime" 0) would switch cameras as fast as the timer runs and flood
  // the server with stream changes: the shortest dwell of the list applies instead.
  const auto period = std::chrono::milliseconds(std::max(settings_.dwellMs, DwellTimeMs(0)));
  // The timer fires off the control's thread, so the step is posted there; rotating_ drops ticks
  // that arrive after a stop.
  rotationTimer_ = env_.timers->SetPeriodic(period, [this] {
    env_.post([this] {
      if (!rotating_) return;
      RotationStep();
      Layout();
      Publish();
    });
  });
}

// With slots {0,-1,2,3,-1,-1}, four cameras and position 0, Step returns 2, so camera 2 goes on
// before camera 0 goes off.
void CQuvaMainFrame::RotationStep() {
  if (!rotating_) return;
  const int previous = rotation_.position();
  // A preset slot of a camera the user may not view is passed over: the server would refuse it.
  std::array<int, 6> slots = settings_.cameraSlots;
  for (int i = 0; i < 6; ++i)
    if (!MayView(i)) slots[i] = -1;
  const int next = rotation_.Step(slots, cameraCount());
  // Nothing changes when no slot is usable, or when one usable slot makes Step return the same
  // camera.
  if (next < 0 || next == previous) return;
  SwitchWindow(next, true);
  if (previous >= 0) SwitchWindow(previous, false);
  // Switching cameras wakes a suspended stream so the new camera gets pictures.
  if (session_->streamState() == net::kStreamSuspended) session_->OnScheduleCheck();
}

int CQuvaMainFrame::RotateStop() {
  if (!(settings_.functionMask & mask::kRotate)) return -1;
  if (!rotating_) return 0;
  rotating_ = false;
  if (env_.timers && rotationTimer_) env_.timers->Kill(rotationTimer_);
  rotationTimer_ = 0;
  // Restores the remembered slots, still limited to cameras the user may view.
  for (int i = 0; i < cameraCount(); ++i) SwitchWindow(i, settings_.cameraSlots[i] >= 0 && MayView(i));
  Layout();
  Publish();
  return 0;
}

int CQuvaMainFrame::RotateToggle() { return rotating_ ? RotateStop() : RotateStart(); }

// Ignored while rotating. Entering needs the chosen camera on, and it saves every camera's state
// for LeaveSingleView.
void CQuvaMainFrame::ToggleSingleView(int index) {
  if (!sessionStarted_ || rotating_ || index < 0 || index >= cameraCount()) return;
  if (singleCamera_ >= 0) {
    LeaveSingleView();
  } else {
    if (!session_->IsCameraOn(index)) return;
    for (int i = 0; i < cameraCount(); ++i) savedOn_[i] = session_->IsCameraOn(i);
    for (int i = 0; i < cameraCount(); ++i)
      if (i != index) SwitchWindow(i, false);
    singleCamera_ = index;
  }
  Layout();
  Publish();
}

// Restores the saved states and lays out but does not publish; each caller publishes afterwards.
void CQuvaMainFrame::LeaveSingleView() {
  if (singleCamera_ < 0) return;
  singleCamera_ = -1;
  for (int i = 0; i < cameraCount(); ++i) SwitchWindow(i, savedOn_[i]);
  Layout();
}

void CQuvaMainFrame::SelectFrameRate(int entry) {
  if (entry < 0 || entry > 5) return;
  frameRateChoice_ = entry;
  SetWantedPause(FrameRatePause(entry));
}

void CQuvaMainFrame::SelectDwellTime(int entry) {
  // An entry out of range shows choice 6 and takes DwellTimeMs's answer; entry 9 gives choice 6
  // and 15,000 ms.
  dwellChoice_ = entry >= 0 && entry < 7 ? entry : 6;
  settings_.dwellMs = DwellTimeMs(entry);
  // Restarting the timer makes a new dwell time apply from now rather than after the old period.
  if (rotating_) StartRotationTimer();
  Publish();
}

void CQuvaMainFrame::SetWantedPause(int tensOfMs) {
  wantedPause_ = tensOfMs;
  // The pause is kept even before a session exists; Create then hands it to the session.
  if (session_) session_->SetWantedPause(tensOfMs);
  Publish();
}

std::optional<std::filesystem::path> CQuvaMainFrame::RecordingFolder() const {
  return recorder_ ? recorder_->CurrentFolder() : std::nullopt;
}

int CQuvaMainFrame::OpenPlayer(std::optional<std::filesystem::path> folder) {
  auto paths = platform::ReadControlPaths(registry_);
  if (!paths) {
    ShowMessage(net::msg::kRegistryError, platform::kMbOk | platform::kMbIconError);
    return -1;
  }
  // Without a folder given, bit 5 of the function mask sends the player to the current recording
  // folder.
  if (!folder && (settings_.functionMask & (1u << 5))) folder = RecordingFolder();
  if (!folder) {
    // The fixed default: the root of drive C.
    auto drives = platform::DriveMap::Open();
    if (drives) folder = drives->FolderOf('C');
  }
  const std::filesystem::path program = std::filesystem::path(paths->playerFolder) / paths->playerExe;
  // The player gets its own path as the only argument; with no folder found its working folder is
  // empty.
  auto started = platform::StartDetachedProcess(program, {program.string()}, folder.value_or(""));
  if (!started) {
    Log().Warning("player: " + started.error().message);
    ShowMessage(PlayerNotFoundText(program.string()));
    return -1;
  }
  return 0;
}

void CQuvaMainFrame::Resize(int width, int height) {
  // Negative sizes become 0, so Layout never works with negative space.
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  Layout();
  Publish();
}

void CQuvaMainFrame::PostCameraState(int cameraIndex, int state) {
  env_.post([this, cameraIndex, state] { OnCameraState(cameraIndex, state); });
}

void CQuvaMainFrame::PostScheduleCheck() {
  env_.post([this] { ScheduleCheck(); });
}

// Each window checks its schedule against local time, then the session may wake its stream.
void CQuvaMainFrame::ScheduleCheck() {
  if (!sessionStarted_) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  for (int i = 0; i < cameraCount(); ++i) windows_[i]->CheckSchedule(local);
  // A camera that needs pictures now wakes a resting stream.
  session_->OnScheduleCheck();
}

void CQuvaMainFrame::StartMinuteTimer() {
  if (!env_.timers) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // At 45 seconds past the minute the wait is 15,000 ms, so the check falls on the full minute; a
  // leap second of 60 waits 1,000 ms.
  const int ms = local.tm_sec >= 60 ? 1000 : (60 - local.tm_sec) * 1000;
  // One-shot, re-armed after each check; destroyed_ stops the chain after Destroy.
  minuteTimer_ = env_.timers->SetOneShot(std::chrono::milliseconds(ms), [this] {
    env_.post([this] {
      if (destroyed_) return;
      ScheduleCheck();
      StartMinuteTimer();
    });
  });
}

void CQuvaMainFrame::OnCameraState(int index, int state) {
  // Bounded by the array of six panes, not by the camera count.
  if (index < 0 || index >= 6) return;
  paneState_[index] = state;
  // The counter moves the pane's icon animation on each message.
  ++paneCounter_[index];
  Publish();
}

// With a 640x480 frame showing both bars the cameras share 640x434. The rectangles go to the
// cameras that are on, in camera order; a camera that is off keeps its old rectangle, which
// Publish does not report.
void CQuvaMainFrame::Layout() {
  const int top = settings_.serverToolbar ? kToolbarHeight : 0;
  const int w = width_;
  const int h = std::max(0, height_ - top - (settings_.serverStatusbar ? kStatusHeight : 0));
  int n = 0;
  for (int i = 0; i < cameraCount(); ++i) n += session_->IsCameraOn(i);
  const auto slots = LayoutSlots(w, h, n);
  int slot = 0;
  for (int i = 0; i < cameraCount(); ++i) {
    if (!session_->IsCameraOn(i)) continue;  // windows that are off are not moved
    const Rect r = slots[slot++];
    cameraRects_[i] = r;
    const int bars = (settings_.cameraToolbar ? kToolbarHeight : 0) + (settings_.cameraStatusbar ? kStatusHeight : 0);
    // The picture gets the rectangle less the camera's own bars, never below 0.
    windows_[i]->SetPictureArea(r.width, std::max(0, r.height - bars));
  }
}

void CQuvaMainFrame::Publish() {
  MainFrameState st;
  {
    std::lock_guard lock(stateMutex_);
    st.phase = published_.phase;
    // One above the current revision, so each publication raises it.
    st.revision = published_.revision + 1;
  }
  st.width = width_;
  st.height = height_;
  st.background = settings_.whiteBackground ? 0xFFFFFF : 0x000000;
  st.border = settings_.border;
  st.menuEnabled = settings_.menuEnabled;
  st.serverToolbarVisible = settings_.serverToolbar;
  st.statusBarVisible = settings_.serverStatusbar;
  st.sessionY = settings_.serverToolbar ? kToolbarHeight : 0;
  st.sessionWidth = width_;
  st.sessionHeight = std::max(0, height_ - st.sessionY - (settings_.serverStatusbar ? kStatusHeight : 0));
  const int count = cameraCount();
  const auto* info = sessionStarted_ ? &session_->info() : nullptr;
  uint32_t on = 0;
  // Bit i set for each camera the session has on; the toolbar and the camera views read this one
  // mask.
  for (int i = 0; i < count; ++i) on |= session_->IsCameraOn(i) ? 1u << i : 0;
  st.toolbar = ServerToolbar({settings_.functionMask, count, info ? info->rights.view : 0, on, rotating_});
  st.frameRates = FrameRateTexts(info && EqualsNoCase(info->videoStandard, "NTSC"));
  st.frameRateChoice = frameRateChoice_;
  st.dwellTimes = DwellTimeTexts();
  st.dwellChoice = dwellChoice_;
  for (int i = 0; i < count; ++i)
    st.panes.push_back({"cam" + std::to_string(i + 1), CameraPaneText(i + 1, paneState_[i]),
                        PaneIcon(i + 1, paneState_[i], paneCounter_[i])});
  // The beep pane uses pane 7, which is outside the camera range PaneIcon takes for cameras.
  st.panes.push_back({"beep", beepState_ == kPaneBeepOn ? "<BEEP ACT!>" : "BEEP STATUS", PaneIcon(7, beepState_, 0)});
  st.panes.push_back({"do", relayText_, ""});
  for (int i = 0; i < count; ++i) {
    CameraViewState c;
    c.camera = i + 1;
    c.on = (on >> i) & 1;
    if (c.on) {
      c.x = cameraRects_[i].x;
      c.y = cameraRects_[i].y;
      c.width = cameraRects_[i].width;
      c.height = cameraRects_[i].height;
    }
    c.title = windows_[i]->name();
    c.toolbarVisible = settings_.cameraToolbar;
    c.statusVisible = settings_.cameraStatusbar;
    c.statusName = c.title;
    c.mirrorH = windows_[i]->mirrorH();
    c.mirrorV = windows_[i]->mirrorV();
    c.timePosition = windows_[i]->timePosition();
    // Built unchecked; Snapshot sets the record button from the window's live recording state.
    c.buttons = CameraToolbar(settings_.functionMask, false);
    st.cameras.push_back(std::move(c));
  }
  // 0 when no single view is active, otherwise the camera number 1..6.
  st.singleCamera = singleCamera_ + 1;
  st.rotating = rotating_;
  st.serverName = info ? info->serverName : "";
  {
    std::lock_guard lock(stateMutex_);
    published_ = std::move(st);
  }
  if (env_.stateChanged) env_.stateChanged();
}

// published_ is copied under stateMutex_ alone; the live window values are added afterwards under
// the shared lock, so the two locks are never held together here.
MainFrameState CQuvaMainFrame::Snapshot() const {
  MainFrameState st;
  {
    std::lock_guard lock(stateMutex_);
    st = published_;
  }
  // The fields the worker thread changes between publications.
  std::shared_lock lock(windowsMutex_);
  // Held shared, the lock keeps Destroy from stopping the session meanwhile.
  st.freeFrameBuffers = sessionStarted_ ? session_->FreeFrameBuffers() : 0;
  for (auto& c : st.cameras) {
    // Camera numbers 1..6 map to window indexes 0..5; a camera whose window is gone keeps its
    // published values.
    const CChildFrame* w = c.camera >= 1 && c.camera <= 6 ? windows_[c.camera - 1] : nullptr;
    if (!w) continue;
    const RateTexts rates = w->rates();
    c.statusRate = rates.rate;
    c.statusSize = rates.size;
    c.recording = w->recording();
    c.lastSnapshot = w->lastSnapshot();
    // A window's status changes raise the revision without a Publish, so the face can notice new
    // rate texts.
    st.revision += w->statusVersion();
    for (auto& b : c.buttons)
      if (b.id == kCmdRecord) b.checked = c.recording;
  }
  return st;
}

bool CQuvaMainFrame::TakePicture(int camera, FacePicture& picture, PictureInfo& info) const {
  std::shared_lock lock(windowsMutex_);
  if (camera < 1 || camera > 6 || !windows_[camera - 1]) return false;
  if (!windows_[camera - 1]->TakePicture(picture, info)) return false;
  // The picture shares the pool so its frame buffer outlives the frame if needed.
  picture.SetKeeper(pool_);
  return true;
}

void CQuvaMainFrame::PictureShown(int camera) const {
  std::shared_lock lock(windowsMutex_);
  if (camera >= 1 && camera <= 6 && windows_[camera - 1]) windows_[camera - 1]->PictureShown();
}

}  // namespace qv::control
