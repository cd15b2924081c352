// CChildFrame: the window of one camera. It takes the camera's pictures on the session's worker
// thread, keeps the newest one for the face (which decodes and paints it; "painted" is the
// face's acknowledgement), decodes only when a snapshot needs pixels, keeps the capture time and
// the rate texts, serves snapshot requests, and hands every picture to the recorder.
//
// Threads: DeliverPicture runs on the worker thread; TakePicture and PictureShown on the face's
// threads; the setters and RequestSnapshot on the control's thread. Every member is thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/frame_record.h"
#include "common/jpeg_codec.h"
#include "mirado/control/control.h"
#include "mirado/control/face_picture.h"
#include "mirado/net/live_session.h"

namespace qv::control {

// The recorder as a camera window sees it: the recording decision over each picture and the
// manual record switch.
class CameraRecording {
 public:
  struct Verdict {
    int state = -1;        // camera-state code to post when `changed`
    bool changed = false;
  };
  virtual ~CameraRecording() = default;
  // Worker thread: takes the picture (queues, stores or returns it to the pool).
  virtual Verdict Decide(net::PoolBlock frame, std::size_t length) = 0;
  // Any thread: the record button; returns the new state.
  virtual bool ToggleManual() = 0;
  virtual bool manual() const = 0;
  // Any thread: the recorder wants pictures while the window is off.
  virtual bool NeedsPictures() const { return false; }
  // Control thread: the window was switched on or off.
  virtual void SetWatched(bool) {}
  // Control thread, every minute (the schedule check): notes whether a recording condition's
  // schedule covers `now`, local time; while one does, the recorder needs pictures.
  virtual void CheckSchedule(const std::tm&) {}
  // Worker thread: the control itself detects motion on this camera, so every picture is
  // decoded for CheckMotion.
  virtual bool WantsPixels() const { return false; }
  // Worker thread: the motion check of a decoded picture (top-down BGR); true motion, false
  // still, nullopt when no check was due.
  virtual std::optional<bool> CheckMotion(const BgrImage&, const CaptureTime&) { return std::nullopt; }
};

// What the window reports to its owner (callbacks must not block; any thread).
struct ChildFrameHooks {
  std::function<void(int camera)> pictureReady;            // a picture waits to be taken
  std::function<void()> stateChanged;                      // rate texts, snapshot done
  std::function<void(int cameraIndex, int state)> cameraState;  // the camera-state message
  std::function<void(std::string text)> showMessage;       // a message box, shown later
  std::function<uint8_t()> alarmState;                     // the session's alarm state byte
  std::function<void(int cameraIndex, bool motion)> setAlarm;  // this camera's bit in it
  std::function<void(const uint8_t* header)> afterDecision;   // relay and beep evaluation (worker)
  // Free frame buffers of the session's pool (worker thread). Unset: the window cannot tell how
  // short the pool is and keeps copies for the face.
  std::function<int()> freeFrameBuffers;
};

// The rate texts of `pictures` pictures over `seconds` carrying `bytes` bytes.
struct RateTexts {
  std::string rate;  // "30+ fps", "%4.1f fps" below 3.6, else "%3d fps" rounded up
  std::string size;  // "%4.2f KB/frame"
};
RateTexts FormatRates(int pictures, double seconds, std::size_t bytes);

class CChildFrame final : public net::CameraWindow {
 public:
  static constexpr std::string_view kWindowClass = "Quva Child Frame";
  static constexpr std::string_view kInitialRate = "0.5 kbps";

  // `cameraIndex` 0..5. `pool` is the session's; `recording` may be null (no recorder).
  CChildFrame(int cameraIndex, std::string name, std::string serverName, bool writeAlarmByte,
              net::BlockPool& pool, ChildFrameHooks hooks, std::unique_ptr<CameraRecording> recording);
  ~CChildFrame() override;

  void DeliverPicture(net::PoolBlock frame, std::size_t length) override;
  bool NeedsPicturesWhileOff() const override;

  // The face's side of the pictures: the newest picture not yet taken (false when there is none
  // or the face has not painted the previous one); PictureShown announces a picture that came
  // in the meantime. The picture moves into `picture` with its frame buffer (see FacePicture);
  // the vector form copies it out and lets the buffer go at once.
  bool TakePicture(FacePicture& picture, PictureInfo& info);
  bool TakePicture(std::vector<uint8_t>& jpeg, PictureInfo& info);
  void PictureShown();

  // Frame buffers a face picture may hold only while more than this many are free: below, the
  // window keeps a copy, so the stream and the pre-record queues keep their buffers.
  static constexpr int kFaceReserve = 16;

  // Control thread.
  void SetOn(bool on);
  bool on() const { return on_; }
  void SetPictureArea(int width, int height);
  void SetMirror(std::optional<bool> h, std::optional<bool> v);
  void SetTimePosition(std::optional<TimePosition> position);
  // A snapshot of the next picture: into `folder` under its capture-time name, or (save-as)
  // exactly to `file`.
  void RequestSnapshot(std::filesystem::path folder, std::optional<std::filesystem::path> file);
  bool ToggleRecording();
  void CheckSchedule(const std::tm& now) {
    if (recording_) recording_->CheckSchedule(now);
  }
  bool recording() const;

  int cameraIndex() const { return index_; }
  const std::string& name() const { return name_; }
  bool mirrorH() const { return mirrorH_; }
  bool mirrorV() const { return mirrorV_; }
  TimePosition timePosition() const { return static_cast<TimePosition>(timePosition_.load()); }
  RateTexts rates() const;
  // Grows whenever the rate texts or the last snapshot change.
  uint64_t statusVersion() const { return statusVersion_; }
  std::string lastSnapshot() const;
  std::optional<CaptureTime> lastCapture() const;

 private:
  struct Snapshot {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> file;
  };
  void KeepForFace(uint8_t* block, std::size_t length, const CaptureTime& t);
  void ServeSnapshot(const Snapshot& request, std::span<const uint8_t> record, const CaptureTime& t);
  void CountRate(std::size_t length);

  const int index_;
  const std::string name_;
  const std::string serverName_;
  const bool writeAlarmByte_;
  net::BlockPool& pool_;
  ChildFrameHooks hooks_;
  std::unique_ptr<CameraRecording> recording_;

  std::atomic<bool> on_{false};
  std::atomic<int> areaWidth_{0}, areaHeight_{0};
  std::atomic<bool> mirrorH_{false}, mirrorV_{false};
  std::atomic<int> timePosition_{0};

  // The picture for the face (the newest not yet taken) and the painted flag.
  mutable std::mutex pictureMutex_;
  FacePicture pending_;
  bool hasPending_ = false;
  bool awaitingShown_ = false;
  CaptureTime pendingTime_{};
  int pendingWidth_ = 0, pendingHeight_ = 0;
  uint64_t sequence_ = 0;
  std::optional<CaptureTime> lastCapture_;

  // Worker-thread state.
  void DetectMotion(std::span<const uint8_t> record, const CaptureTime& t);
  JpegDecoder decoder_;
  BgrImage decoded_;  // for the motion check; allocated at the first one
  JpegEncoder encoder_;
  int ratePictures_ = 0;
  std::size_t rateBytes_ = 0;
  std::chrono::steady_clock::time_point rateSince_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point rateAnnounced_{};

  std::atomic<uint64_t> statusVersion_{0};
  mutable std::mutex statusMutex_;
  RateTexts rates_{std::string(kInitialRate), ""};
  std::optional<Snapshot> snapshot_;
  std::string lastSnapshot_;
};

}  // namespace qv::control
