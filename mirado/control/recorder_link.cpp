/*
 * Connects a live session to the recorder. StoreRecorderOpener builds one Store per session,
 * holding the disk manager, the settings loaded from the server's settings file and the video
 * standard, and wraps it in a StoreRecorder. For each camera window, MakeCameraRecording returns a
 * CameraLink that registers itself in Store::links and passes every picture to a recording
 * decision, built on the worker thread when the first picture arrives. Page settings go through
 * ApplySettings to the open links under settingsMutex and are saved at once. A link writes its
 * manual switch back when it is destroyed, and Close stops recording and saves the settings.
 */
#include "mirado/control/recorder_link.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

#include "common/log.h"
#include "mirado/control/control_log.h"
#include "common/platform/qv_home.h"
#include "common/platform/registry.h"
#include "mirado/record/condition.h"
#include "mirado/record/disk_manager.h"
#include "mirado/record/motion_det.h"
#include "mirado/record/record_decision.h"
#include "mirado/record/session_settings.h"

namespace qv::control {
namespace {

class CameraLink;

// What the cameras of a session share: the writer and the settings read at the start (each
// camera writes its manual switch back when its window goes), and the cameras' links, which
// confirmed page settings reach.
struct Store {
  // The disk manager takes the drive map and the message sink; the other members are filled in by
  // the opener before the store is handed to a StoreRecorder.
  Store(platform::DriveMap drives, platform::UiSink& ui) : db(std::move(drives), ui) {}
  record::CQViDB db;
  std::mutex settingsMutex;
  record::SessionSettings settings;
  std::filesystem::path settingsFile;
  bool ntsc = true;
  // A slot is set by a CameraLink's constructor and cleared by its destructor, so a null slot
  // means no window is open for that camera and the stored settings apply instead.
  std::array<CameraLink*, 6> links{};  // under settingsMutex
};

class CameraLink final : public CameraRecording {
 public:
  // Copies this camera's stored record settings, manual switch, local-motion flag and motion
  // settings under the lock, then registers itself so later ApplySettings calls reach it;
  // MakeCameraRecording has already kept index to 0..5.
  CameraLink(int index, Store& store, net::CLiveSession& session)
      : index_(index), store_(store), session_(session) {
    std::lock_guard lock(store_.settingsMutex);
    const auto& camera = store_.settings.cameras[index_];
    settings_ = camera.record;
    manual_ = camera.manual;
    localMotion_ = camera.localMotion;
    motion_.SetSettings(camera.motion);
    store_.links[static_cast<std::size_t>(index_)] = this;
  }
  // Writing manual_ back under the same lock lets Settings and the save in Close see the switch
  // after the window goes, and unregistering here keeps ApplySettings from reaching a destroyed
  // link.
  ~CameraLink() override {
    std::lock_guard lock(store_.settingsMutex);
    store_.settings.cameras[index_].manual = manual_;
    store_.links[static_cast<std::size_t>(index_)] = nullptr;
  }

  // Confirmed page settings (control thread, under the store's settings lock): the decision
  // takes them at once, the motion detector with its next check (it belongs to the worker).
  void Apply(const record::CameraSettings& camera) {
    settings_ = camera.record;
    localMotion_ = camera.localMotion;
    // The decision may not exist yet, before the first picture; MakeDecision then starts from
    // settings_, which already holds these values.
    if (auto* d = decision_.load()) d->SetSettings(camera.record);
    std::lock_guard lock(pendingMutex_);
    // Only the newest motion settings wait; a second Apply before the next check replaces the
    // first.
    pendingMotion_ = camera.motion;
  }

  // Builds the decision on the first picture; while the session has no pre-record queue the
  // verdict is empty and the next picture tries again.
  Verdict Decide(net::PoolBlock frame, std::size_t length) override {
    record::CRecordDecision* d = decision_.load();
    if (!d) d = MakeDecision();
    if (!d) return {};
    // The decision is judged against the local wall-clock time of this call, not the picture's
    // capture time.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto status = d->Decide(std::move(frame), length, local);
    return {status.state, status.changed};
  }
  // Flips the switch and forwards the new state to the decision if it exists; returns the state
  // after the flip.
  bool ToggleManual() override {
    const bool now = !manual_.load();
    manual_ = now;
    if (auto* d = decision_.load()) d->SetManual(now);
    return now;
  }
  bool manual() const override { return manual_; }
  // Pictures are wanted when recording is switched on by hand, when local motion detection is on,
  // or when the last CheckSchedule found a schedule active.
  bool NeedsPictures() const override { return manual_ || localMotion_ || scheduled_; }
  void CheckSchedule(const std::tm& now) override {
    // Only the schedule part of each condition: which camera, inputs and areas it waits for is
    // judged later, picture by picture.
    bool active = false;
    const uint8_t header[kFrameHeaderSize] = {};
    // Each condition is a copy, so clearing its camera, media and mask fields leaves settings_
    // unchanged.
    for (record::CQvCondition c : settings_.conditions) {
      c.server = -1;
      c.camera = -1;
      c.media = -1;
      c.onMask = c.offMask = 0;
      active |= record::ConditionMatches(c, header, now);
    }
    // True when any condition's schedule matches now; a camera with no conditions is never
    // scheduled.
    scheduled_ = active;
  }
  bool WantsPixels() const override { return localMotion_; }
  std::optional<bool> CheckMotion(const BgrImage& picture, const CaptureTime& t) override {
    {
      std::lock_guard lock(pendingMutex_);
      // Pending settings are moved in here, on the worker thread, so the detector is only ever
      // touched by the worker.
      if (pendingMotion_) motion_.SetSettings(*std::exchange(pendingMotion_, std::nullopt));
    }
    // The row stride is three bytes per BGR pixel with no padding; a 640-pixel-wide picture gives
    // 1,920 bytes.
    const auto result = motion_.Check(picture.pixels, picture.width, picture.height,
                                      static_cast<std::size_t>(picture.width) * 3, false, t);
    if (result == record::MotionResult::kNotChecked) return std::nullopt;
    return result == record::MotionResult::kMotion;
  }
  void SetWatched(bool watched) override {
    watched_ = watched;
    if (auto* d = decision_.load()) d->SetWatched(watched);
  }

 private:
  // Worker thread, first picture: the session's pre-record queue exists by now.
  record::CRecordDecision* MakeDecision() {
    // No queue yet means no decision; Decide returns an empty verdict and calls this again with
    // the next picture.
    auto* queue = session_.PreRecordQueue(index_);
    if (!queue) return nullptr;
    owned_ = std::make_unique<record::CRecordDecision>(index_, session_.pool(), *queue, store_.db);
    owned_->SetSettings(settings_);
    owned_->SetNtsc(store_.ntsc);
    // The pointer is published only after settings and video standard are set, so Apply,
    // ToggleManual and SetWatched on other threads reach a configured decision.
    decision_ = owned_.get();
    // A switch made while the decision was being built reaches it as well.
    owned_->SetManual(manual_);
    // Sent after publishing for the same reason as the manual switch: a change made while the
    // decision was being built would otherwise be missed.
    owned_->SetWatched(watched_);
    return owned_.get();
  }

  const int index_;
  Store& store_;
  net::CLiveSession& session_;
  record::RecordSettings settings_;
  // These flags are written on the control thread and read on the worker thread, hence atomic.
  std::atomic<bool> manual_{false};
  std::atomic<bool> watched_{false};
  std::atomic<bool> scheduled_{false};
  std::atomic<bool> localMotion_{false};
  record::CMotionDet motion_;  // worker thread
  std::mutex pendingMutex_;
  std::optional<record::MotionSettings> pendingMotion_;
  // owned_ keeps the decision alive for the link's lifetime; decision_ is the lock-free view other
  // threads read.
  std::unique_ptr<record::CRecordDecision> owned_;
  std::atomic<record::CRecordDecision*> decision_{nullptr};
};

class StoreRecorder final : public SessionRecorder {
 public:
  explicit StoreRecorder(std::unique_ptr<Store> store) : store_(std::move(store)) {}
  ~StoreRecorder() override { Close(); }

  std::unique_ptr<CameraRecording> MakeCameraRecording(int index, const std::string& cameraName,
                                                       net::CLiveSession& session) override {
    // Only cameras 0..5 get a recording; any other index gets none.
    if (index < 0 || index >= 6) return nullptr;
    // names_ keeps the names of windows already closed, so the disk manager always gets all six.
    names_[index] = cameraName;
    store_->db.SetNames(serverName_, names_);
    return std::make_unique<CameraLink>(index, *store_, session);
  }
  std::optional<std::filesystem::path> CurrentFolder() const override {
    // The server's folder on the current disk appears with the first recording there; until
    // then there is nothing recorded to put a snapshot next to.
    auto folder = store_->db.CurrentFolder();
    // The error code keeps filesystem errors from throwing; any error counts as no folder.
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
    return folder;
  }
  // closed_ makes a second call do nothing, as happens when the destructor follows an explicit
  // Close. Recording stops before the settings are saved, and a failed save is only logged.
  void Close() override {
    if (closed_) return;
    closed_ = true;
    store_->db.StopRecording();
    std::lock_guard lock(store_->settingsMutex);
    if (auto saved = record::SaveSessionSettings(store_->settingsFile, store_->settings); !saved)
      Log().Warning("session settings not saved: " + saved.error().message);
  }
  // The opener sets this before any camera window exists, so the first SetNames call already
  // carries the server name.
  void SetServerName(std::string name) { serverName_ = std::move(name); }

  // Returns a copy of the stored settings in which each open window's live manual switch replaces
  // the stored one.
  record::SessionSettings Settings() const override {
    std::lock_guard lock(store_->settingsMutex);
    record::SessionSettings s = store_->settings;
    for (std::size_t i = 0; i < 6; ++i)
      if (store_->links[i]) s.cameras[i].manual = store_->links[i]->manual();
    return s;
  }
  // Open links get the new settings at once. The stored copy is replaced even when the save then
  // fails, and the save's result is returned.
  Result<void> ApplySettings(const record::SessionSettings& settings) override {
    std::lock_guard lock(store_->settingsMutex);
    record::SessionSettings next = settings;
    for (std::size_t i = 0; i < 6; ++i) {
      // The record buttons stay as they are: the pages do not set them.
      next.cameras[i].manual = store_->links[i] ? store_->links[i]->manual() : store_->settings.cameras[i].manual;
      if (store_->links[i]) store_->links[i]->Apply(next.cameras[i]);
    }
    store_->settings = next;
    return record::SaveSessionSettings(store_->settingsFile, next);
  }
  record::CDiskManager* DiskManager() override { return &store_->db; }

 private:
  std::unique_ptr<Store> store_;
  std::string serverName_;
  std::array<std::string, 6> names_;
  bool closed_ = false;
};

}  // namespace

RecorderOpener StoreRecorderOpener(platform::UiSink& ui) {
  // ui is captured by reference, so the sink must outlive the opener and every store it opens.
  return [&ui](int serverIndex, const net::ServerInfo& info) -> Result<std::unique_ptr<SessionRecorder>> {
    const platform::Registry registry;
    auto drives = platform::DriveMap::Open();
    if (!drives) return MakeError(-1, std::string(record::kMsgManagerProblem));
    auto folder = record::ControlConfigFolder(registry, *drives, platform::QvHome(), serverIndex);
    if (!folder) return MakeError(-1, std::string(record::kMsgManagerProblem));
    auto store = std::make_unique<Store>(*drives, ui);
    // An init failure with kErrAlreadyOpen gives the "already connected" message; any other code
    // gives the disk manager message, and both keep the init's error code.
    if (auto init = store->db.Init(*folder, info.serverId, registry); !init) {
      Log().Warning("disk manager: " + init.error().message);
      return MakeError(init.error().code, std::string(init.error().code == record::kErrAlreadyOpen
                                                          ? record::kMsgAlreadyConnected
                                                          : record::kMsgManagerProblem));
    }
    // The settings file sits in the configuration folder, named after the server id; an id of 12
    // gives "12.wscf".
    store->settingsFile = *folder / (info.serverId + ".wscf");
    store->settings = record::LoadSessionSettings(store->settingsFile, ui);
    // Only the exact text "NTSC" sets NTSC; any other text, in any case, gives false.
    store->ntsc = info.videoStandard == "NTSC";
    auto recorder = std::make_unique<StoreRecorder>(std::move(store));
    recorder->SetServerName(info.serverName);
    return std::unique_ptr<SessionRecorder>(std::move(recorder));
  };
}

}  // namespace qv::control
