#include "mirado/control/child_frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "common/log.h"
#include "mirado/control/control_log.h"
#include "common/platform/atomic_file.h"
#include "mirado/net/stream_parser.h"
#include "mirado/control/picture_paint.h"
#include "mirado/control/snapshot.h"

namespace qv::control {
namespace {

constexpr int kRatePictures = 5;
constexpr int kSnapshotQuality = 90;

}  // namespace

RateTexts FormatRates(int pictures, double seconds, std::size_t bytes) {
  char rate[32], size[32];
  const double fps = seconds > 0 ? pictures / seconds : 1e9;
  if (fps > 30) std::snprintf(rate, sizeof rate, "30+ fps");
  else if (fps < 3.6) std::snprintf(rate, sizeof rate, "%4.1f fps", fps);
  else std::snprintf(rate, sizeof rate, "%3d fps", static_cast<int>(std::ceil(fps)));
  std::snprintf(size, sizeof size, "%4.2f KB/frame",
                pictures > 0 ? static_cast<double>(bytes) / (pictures * 1024.0) : 0.0);
  return {rate, size};
}

CChildFrame::CChildFrame(int cameraIndex, std::string name, std::string serverName, bool writeAlarmByte,
                         net::BlockPool& pool, ChildFrameHooks hooks, std::unique_ptr<CameraRecording> recording)
    : index_(cameraIndex),
      name_(std::move(name)),
      serverName_(std::move(serverName)),
      writeAlarmByte_(writeAlarmByte),
      pool_(pool),
      hooks_(std::move(hooks)),
      recording_(std::move(recording)) {}

CChildFrame::~CChildFrame() = default;

bool CChildFrame::NeedsPicturesWhileOff() const { return recording_ && recording_->NeedsPictures(); }

void CChildFrame::DeliverPicture(net::PoolBlock frame, std::size_t length) {
  const std::span<uint8_t> record(frame.data(), length);
  const auto view = FrameHeaderView::Of(record);
  if (!view) return;  // the frame handler only passes whole records; nothing to show otherwise
  const CaptureTime t = view->Capture();
  {
    std::lock_guard lock(pictureMutex_);
    lastCapture_ = t;  // the capture info of every picture, shown or not
  }
  if (on_) KeepForFace(frame.data(), length, t);
  if (recording_ && recording_->WantsPixels()) DetectMotion(record, t);
  std::optional<Snapshot> request;
  {
    std::lock_guard lock(statusMutex_);
    request.swap(snapshot_);
  }
  if (request) ServeSnapshot(*request, record, t);
  if (writeAlarmByte_ && hooks_.alarmState) record[frame_offset::kMotion] = hooks_.alarmState();
  CountRate(length);
  // The relay and beep evaluation follows the recording decision, which takes the buffer.
  std::array<uint8_t, kFrameHeaderSize> header;
  std::copy_n(record.data(), kFrameHeaderSize, header.begin());
  if (recording_) {
    const auto verdict = recording_->Decide(std::move(frame), length);
    if (verdict.changed && hooks_.cameraState) hooks_.cameraState(index_, verdict.state);
  }
  if (hooks_.afterDecision) hooks_.afterDecision(header.data());
}

void CChildFrame::DetectMotion(std::span<const uint8_t> record, const CaptureTime& t) {
  // The largest picture a window holds is 720 x 576; a larger one is not checked.
  constexpr std::size_t kMaxPixels = 720 * 576 * 3;
  const auto info = decoder_.ReadInfo(record);
  if (!info || static_cast<std::size_t>(info->width) * info->height * 3 > kMaxPixels) return;
  if (decoded_.pixels.size() < kMaxPixels) decoded_.pixels.resize(kMaxPixels);
  decoded_.width = info->width;
  decoded_.height = info->height;
  if (!decoder_.DecodeBgr(record, decoded_.pixels, static_cast<std::size_t>(info->width) * 3)) return;
  const auto motion = recording_->CheckMotion(decoded_, t);
  if (motion && hooks_.setAlarm) hooks_.setAlarm(index_, *motion);
}

void CChildFrame::KeepForFace(uint8_t* block, std::size_t length, const CaptureTime& t) {
  // The size comes from the frame header of the JPEG; a picture libjpeg cannot read is not shown.
  const auto info = decoder_.ReadInfo(std::span<const uint8_t>(block, length));
  if (!info) return;
  // The face shares the frame buffer while the pool has room to spare; else it gets a copy.
  const bool share = hooks_.freeFrameBuffers && hooks_.freeFrameBuffers() > kFaceReserve;
  if (share) pool_.AddReference(block);
  bool announce = false;
  {
    // The newest picture waits here, also while the face paints the previous one: it goes out
    // as soon as the face says it painted, without waiting for the next picture to arrive.
    std::lock_guard lock(pictureMutex_);
    if (!on_) {  // switched off since the caller looked: SetOn has cleared the slot already
      if (share) pool_.ReturnBlock(block);
      return;
    }
    if (share) pending_.Hold(pool_, block, length, nullptr);
    else pending_.Copy(std::span<const uint8_t>(block, length));
    announce = !hasPending_ && !awaitingShown_;
    hasPending_ = true;
    pendingTime_ = t;
    pendingWidth_ = info->width;
    pendingHeight_ = info->height;
  }
  if (announce && hooks_.pictureReady) hooks_.pictureReady(index_ + 1);
}

bool CChildFrame::TakePicture(FacePicture& picture, PictureInfo& info) {
  std::lock_guard lock(pictureMutex_);
  if (!hasPending_ || awaitingShown_) return false;
  picture = std::move(pending_);
  hasPending_ = false;
  awaitingShown_ = true;
  info = PictureInfo{};
  info.camera = index_ + 1;
  PlanPainting(pendingWidth_, pendingHeight_, areaWidth_, areaHeight_, mirrorH_, mirrorV_, timePosition(), info);
  if (info.timePosition != TimePosition::None) info.timeText = TimeText(pendingTime_);
  info.sequence = ++sequence_;
  return true;
}

bool CChildFrame::TakePicture(std::vector<uint8_t>& jpeg, PictureInfo& info) {
  FacePicture picture;
  if (!TakePicture(picture, info)) return false;
  picture.CopyTo(jpeg);
  return true;
}

void CChildFrame::PictureShown() {
  bool announce = false;
  {
    std::lock_guard lock(pictureMutex_);
    announce = awaitingShown_ && hasPending_;
    awaitingShown_ = false;
  }
  if (announce && hooks_.pictureReady) hooks_.pictureReady(index_ + 1);
}

void CChildFrame::SetOn(bool on) {
  on_ = on;
  {
    std::lock_guard lock(pictureMutex_);
    pending_.Release();  // a window that is off holds no frame buffer
    hasPending_ = false;
    awaitingShown_ = false;
  }
  if (recording_) recording_->SetWatched(on);
}

void CChildFrame::SetPictureArea(int width, int height) {
  areaWidth_ = width;
  areaHeight_ = height;
}

void CChildFrame::SetMirror(std::optional<bool> h, std::optional<bool> v) {
  if (h) mirrorH_ = *h;
  if (v) mirrorV_ = *v;
}

void CChildFrame::SetTimePosition(std::optional<TimePosition> position) {
  if (position) timePosition_ = static_cast<int>(*position);
}

void CChildFrame::RequestSnapshot(std::filesystem::path folder, std::optional<std::filesystem::path> file) {
  std::lock_guard lock(statusMutex_);
  snapshot_ = Snapshot{std::move(folder), std::move(file)};
}

bool CChildFrame::ToggleRecording() { return recording_ && recording_->ToggleManual(); }
bool CChildFrame::recording() const { return recording_ && recording_->manual(); }

RateTexts CChildFrame::rates() const {
  std::lock_guard lock(statusMutex_);
  return rates_;
}

std::string CChildFrame::lastSnapshot() const {
  std::lock_guard lock(statusMutex_);
  return lastSnapshot_;
}

std::optional<CaptureTime> CChildFrame::lastCapture() const {
  std::lock_guard lock(pictureMutex_);
  return lastCapture_;
}

void CChildFrame::ServeSnapshot(const Snapshot& request, std::span<const uint8_t> record, const CaptureTime& t) {
  const auto path = request.file ? *request.file : request.folder / SnapshotFileName(t, index_ + 1);
  auto fail = [&](const std::string& text) {
    Log().Error("snapshot of camera " + std::to_string(index_ + 1) + ": " + text);
    if (hooks_.showMessage) hooks_.showMessage(text);
  };
  const auto jpeg = decoder_.ReadInfo(record);
  if (!jpeg) return fail("the picture cannot be read: " + jpeg.error().message);
  PictureInfo plan;
  PlanPainting(jpeg->width, jpeg->height, areaWidth_, areaHeight_, mirrorH_, mirrorV_, timePosition(), plan);
  plan.timeText = TimeText(t);
  const bool again = plan.timePosition != TimePosition::None || plan.mirrorH || plan.mirrorV ||
                     plan.width != jpeg->width || plan.height != jpeg->height;
  Result<void> written;
  if (again) {
    // Only here is the picture decoded: the snapshot shows what the window paints.
    BgrImage decoded{jpeg->width, jpeg->height, {}};
    decoded.pixels.resize(static_cast<std::size_t>(jpeg->width) * jpeg->height * 3);
    if (auto d = decoder_.DecodeBgr(record, decoded.pixels, static_cast<std::size_t>(jpeg->width) * 3); !d)
      return fail("the picture cannot be decoded: " + d.error().message);
    const BgrImage shown = RenderPainted(decoded, plan);
    std::vector<uint8_t> encoded;
    if (auto e = encoder_.EncodeBgr(shown.pixels.data(), shown.width, shown.height,
                                    static_cast<std::size_t>(shown.width) * 3, kSnapshotQuality, false, encoded);
        !e)
      return fail(e.error().message);
    written = platform::WriteFileAtomically(path, encoded);
  } else {
    written = platform::WriteFileAtomically(path, record);
  }
  if (!written) return fail(written.error().message);
  if (auto done = CompleteSnapshotFile(path, serverName_, name_, record); !done) return fail(done.error().message);
  {
    std::lock_guard lock(statusMutex_);
    lastSnapshot_ = path.string();
  }
  ++statusVersion_;
  if (hooks_.stateChanged) hooks_.stateChanged();
}

void CChildFrame::CountRate(std::size_t length) {
  rateBytes_ += length;
  if (++ratePictures_ < kRatePictures) return;
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - rateSince_).count();
  {
    std::lock_guard lock(statusMutex_);
    rates_ = FormatRates(ratePictures_, seconds, rateBytes_);
  }
  ++statusVersion_;
  rateSince_ = now;
  ratePictures_ = 0;
  rateBytes_ = 0;
  // The texts change every 5 pictures; the face hears of it at most once a second per window
  // (every snapshot of the state carries the newest texts anyway).
  if (now - rateAnnounced_ >= std::chrono::seconds(1)) {
    rateAnnounced_ = now;
    if (hooks_.stateChanged) hooks_.stateChanged();
  }
}

}  // namespace qv::control
