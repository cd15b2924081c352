// The multi-camera window's engine: play windows over a search's play lists, one queue of
// what their pumps report, the shared event log list.
#include "player/engine/play.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "player/engine/engine_impl.h"
#include "player/export/snapshot.h"
#include "player/export/window_recorder.h"
#include "player/playback/headless_view.h"
#include "player/playback/play_wnd.h"
#include "player/playback/sb_pool.h"

namespace qv::player::engine {

// The engine re-exports the playback layer's speed table; the asserts stop the two sets of
// constants from drifting apart, since indexes and states pass between the layers unchanged.
const std::array<const char*, kSpeedCount> kSpeedLabels = qv::player::kSpeedLabels;
static_assert(kSpeedCount == qv::player::kSpeedCount && kDefaultSpeed == qv::player::kDefaultSpeed);
static_assert(kStatePaused == qv::player::kStatePaused && kStateReady == qv::player::kStateReady);

// Nonzero only while playing forward or backward at a paced speed index: paused, stopped, or an
// index at or beyond kPacedSpeeds all give 0, which ExportRequest treats as no pacing.
double PacingFactor(const PlayStatus& status) {
  const bool playing = status.state == kStateForward || status.state == kStateBackward;
  if (!playing || status.speedIndex < 0 || status.speedIndex >= qv::player::kPacedSpeeds) return 0;
  return qv::player::kSpeedFactors[static_cast<std::size_t>(status.speedIndex)];
}

// Rows by columns for `open` windows: 0 or 1 gives 1x1, 2 gives 1x2, 3 or 4 give 2x2, 5 or 6 give
// 2x3, and 7 or more give 3x3.
GridShape GridFor(int open) {
  if (open <= 1) return {1, 1};
  if (open == 2) return {1, 2};
  if (open <= 4) return {2, 2};
  if (open <= 6) return {2, 3};
  return {3, 3};
}

namespace {

class WindowImpl;
enum class Note { Finished, Aborted };

// The event log list shared by a group's windows: it holds the last 30 records it accepted and
// reports each one it accepts.
class GroupEventLog : public HeadlessEventLog {
 public:
  using Report = std::function<void(std::vector<uint8_t>)>;
  GroupEventLog(SbPool& pool, Report report) : HeadlessEventLog(pool, kEventPoolBlocks - 1), report_(std::move(report)) {}
  void SetAccepting(bool accepting) override {
    accepting_ = accepting;
    HeadlessEventLog::SetAccepting(accepting);
  }
  // The record is copied into its own vector before the base class takes the block, so the report
  // owns bytes that do not depend on the pool block. Empty records and records handed while not
  // accepting are passed on but not reported.
  void Hand(uint8_t* block, int length) override {
    if (accepting_ && length > 0) report_(std::vector<uint8_t>(block, block + length));
    HeadlessEventLog::Hand(block, length);
  }

 private:
  Report report_;
  // Atomic because each window's pump thread may set or read it.
  std::atomic<bool> accepting_{false};
};

}  // namespace

// The pool is declared before log, so it exists when log's constructor dereferences it.
struct PlayGroup::Impl {
  Impl(Search& s, PlayOptions o)
      : search(s), options(o), pool(SbPool::Create(kEventPoolBlockSize, kEventPoolBlocks)),
        log(*pool, [this](std::vector<uint8_t> record) {
          PlayEvent e;
          e.kind = PlayEventKind::EventRecord;
          e.record = std::move(record);
          Push(std::move(e));
        }) {}

  // Pump threads.
  void Push(PlayEvent e) {
    // The wake callback is copied under the lock but called after it is released, so a callback
    // that ends up in TakeEvents or WaitEvents, which lock the same non-recursive mutex, does not
    // deadlock.
    std::function<void()> wakeNow;
    {
      std::lock_guard lock(mutex);
      events.push_back(std::move(e));
      wakeNow = wake;
    }
    changed.notify_all();
    if (wakeNow) wakeNow();
  }
  // The note is queued before its event, so by the time the owner sees the Finished or Stopped
  // event, that TakeEvents call or an earlier one has already handled the note.
  void PushNote(WindowImpl* w, Note n, PlayEvent e) {
    {
      std::lock_guard lock(mutex);
      notes.emplace_back(w, n);
    }
    Push(std::move(e));
  }

  Search& search;
  PlayOptions options;
  std::unique_ptr<SbPool> pool;
  GroupEventLog log;
  // The owner's thread opens and closes windows; this map is outside the mutex's guard.
  std::map<int, std::unique_ptr<WindowImpl>> windows;  // by slot

  std::mutex mutex;  // guards what follows
  std::condition_variable changed;
  std::deque<PlayEvent> events;
  std::deque<std::pair<WindowImpl*, Note>> notes;
  std::function<void()> wake;
  // A held pump reads this before pushing its frame and waits until it changes.
  uint64_t taken = 0;  // how many times the owner took the events
};

namespace {

class WindowImpl final : public PlayWindow, private PlayView, private PlayEventSink {
 public:
  // Members are built in declaration order, so list_ exists before wnd_ takes a reference to it;
  // the list is filled and announced only once wnd_ is built.
  WindowImpl(PlayGroup::Impl& group, int server, int camera)
      : group_(group), server_(server), camera_(camera),
        recorder_([this](std::string_view text) { ShowMessage(text); }),
        wnd_(*this, list_, &EngineOf(group).models, SourceOf(group), this, group.pool.get()) {
    list_.Create(&group.search.impl().store, server, camera);
    wnd_.ListReady();
  }
  // Release wakes a pump blocked in ShowFrame's wait so that joining it cannot hang; members are
  // then destroyed in reverse order, which stops wnd_'s pump while recorder_ and list_ still
  // exist.
  ~WindowImpl() override {
    Release();
    // wnd_ goes first (declared last): its pump is stopped and joined.
  }

  // Lets a pump waiting in ShowFrame go on (the window closes or starts a new list).
  void Release() {
    {
      std::lock_guard lock(group_.mutex);
      released_ = true;
    }
    group_.changed.notify_all();
  }
  CPlayWnd& wnd() { return wnd_; }

  int server() const override { return server_; }
  int camera() const override { return camera_; }
  void PlayForward() override { wnd_.PlayForward(); }
  void PlayBackward() override { wnd_.PlayBackward(); }
  void Pause() override { wnd_.Pause(); }
  // Stopping playback also ends any recording, and the copied status is refreshed so Recording()
  // shows it.
  void Stop() override {
    wnd_.Stop();
    recorder_.Stop();
    NoteRecording();
  }
  void StepForward() override { wnd_.StepForward(); }
  void StepBackward() override { wnd_.StepBackward(); }
  void JumpToFirst() override { wnd_.JumpToFirst(); }
  void Seek(int position) override { wnd_.Seek(position); }
  // Out-of-range indexes are clamped: 99 becomes kSpeedCount - 1 and -3 becomes 0.
  void SetSpeed(int index) override { wnd_.SetSpeed(std::clamp(index, 0, kSpeedCount - 1)); }
  bool ZoomIn() override { return wnd_.image().ZoomIn(); }
  bool ZoomOut() override { return wnd_.image().ZoomOut(); }
  bool ZoomReset() override { return wnd_.image().ZoomReset(); }
  void ToggleFlip() override { wnd_.image().ToggleFlip(); }
  void ToggleMirror() override { wnd_.image().ToggleMirror(); }
  int ToggleClip(const std::string& chosenPath) override { return wnd_.ToggleClip(chosenPath); }
  void RunPaused(const std::function<void()>& action) override { wnd_.RunPaused(action); }

  bool StartRecording(const std::string& path, const RecordOptions& o) override {
    AviWriterOptions writer;
    writer.fps = o.fps;
    writer.codec = o.codec;
    const bool started = recorder_.Start(path, writer, o.captionBits);
    // The status is noted whether or not Start succeeded, so a failed start still shows up in
    // Recording().
    NoteRecording();
    return started;
  }
  void StopRecording() override {
    recorder_.Stop();
    NoteRecording();
  }
  RecordingStatus Recording() const override {
    std::lock_guard lock(mutex_);
    return recording_;
  }
  void SetCaptionBits(int32_t bits) override { recorder_.SetCaptionBits(bits); }
  Result<std::vector<uint8_t>> Snapshot(bool overlay) const override {
    return SnapshotOf(const_cast<CPlayWnd&>(wnd_).image(), overlay);
  }

  // atEnd holds only when the pump is suspended on the end-of-list command. info_ is read under
  // mutex_ because the pump writes it in UpdateImageStatus.
  PlayStatus Status() const override {
    auto& w = const_cast<CPlayWnd&>(wnd_);
    PlayStatus s;
    s.state = w.state();
    s.count = w.list().Count();
    s.position = w.list().Position();
    s.speedIndex = w.speedIndex();
    s.speedText = w.SpeedText();
    s.zoomText = w.ZoomText();
    s.canPlayForward = w.CanPlayForward();
    s.canPlayBackward = w.CanPlayBackward();
    s.canPause = w.CanPause();
    s.canStop = w.CanStop();
    s.canStepForward = w.CanStepForward();
    s.canStepBackward = w.CanStepBackward();
    s.clipSaving = w.clipSaving();
    s.suspended = w.PumpSuspended();
    s.atEnd = s.suspended && w.command() == kCmdEndOfList;
    std::lock_guard lock(mutex_);
    s.info = info_;
    return s;
  }
  Picture TakePicture() const override {
    std::lock_guard lock(mutex_);
    return picture_;
  }
  std::vector<uint8_t> CurrentRecord() const override {
    return const_cast<CPlayWnd&>(wnd_).image().CopyCurrentRecord();
  }

 private:
  static const Engine::State& EngineOf(PlayGroup::Impl& g) { return *g.search.impl().source.engine; }
  // With a server, its "address:port" replaces the store's path as the source path.
  static PlaySource SourceOf(PlayGroup::Impl& g) {
    const auto& impl = g.search.impl();
    PlaySource source{impl.source.search.mode, impl.store.sourcePath(), impl.source.search.native,
                      impl.source.remoteOffset};
    if (impl.source.server)
      source.path = impl.source.server->address + ":" + std::to_string(impl.source.server->port);
    return source;
  }

  // Pump thread.
  void ShowFrame(const CQuvaImage& image, int position, bool) override {
    // Skipping here also skips the held-frame wait, since no event is pushed.
    if (position < 0) return;  // nothing read yet: a view leaves the window blank
    PlayEvent e;
    e.kind = PlayEventKind::Frame;
    e.server = server_;
    e.camera = camera_;
    e.position = position;
    CQuvaImage::Shown& shown = shown_;
    image.Snapshot(shown, group_.options.pictures);
    e.present = shown.framePresent;
    e.width = shown.shownWidth;
    e.height = shown.shownHeight;
    e.listTime = image.CurrentPlayListTime();
    // Item data is attached only when the list still has the item in its cache; otherwise hasItem
    // stays false.
    if (const auto item = list_.Item(position)) {  // the item just read: in the list's cache
      e.hasItem = true;
      e.fileId = item->fileId;
      e.offset = item->offset;
    }
    e.text = image.GetImageInfo();
    // The end of the list shows its last frame again: a repaint is not a new frame to record.
    if (recorder_.recording() && shown.framePresent && position != lastShown_) {
      recorder_.AddShown(image);
      NoteRecording();
    }
    // Updated even when not recording, so a recording started at the end of the list does not take
    // the repeated last frame as new.
    lastShown_ = position;
    if (group_.options.keepRecords) {
      const auto record = image.CurrentRecord();
      e.record.assign(record.begin(), record.end());
    }
    // Pictures are copied under mutex_ for TakePicture on the owner's thread; sequence grows on
    // every frame, so the owner can tell a new picture from one it has already drawn.
    if (group_.options.pictures) {
      std::lock_guard lock(mutex_);
      picture_.position = position;
      picture_.hasImage = shown.hasImage;
      picture_.framePresent = shown.framePresent;
      picture_.width = shown.width;
      picture_.height = shown.height;
      picture_.shownWidth = shown.shownWidth;
      picture_.shownHeight = shown.shownHeight;
      picture_.orientation = image.orientation();
      picture_.timeOverlay = image.TimeOverlay();
      picture_.listTime = e.listTime;
      ++picture_.sequence;
      // The two buffers trade places: each keeps its size, so no frame allocates.
      picture_.pixels.swap(shown.pixels);
    }
    // Read before the push: if it were read after, the owner could take this frame in between and
    // the pump would wait for the next take.
    uint64_t takenBefore;
    {
      std::lock_guard lock(group_.mutex);
      takenBefore = group_.taken;
    }
    group_.Push(std::move(e));
    // When holdFrames is set, each pump waits until the owner has taken its frame.
    if (!group_.options.holdFrames) return;
    // Held: the owner takes this frame (or the window goes) before the pump moves on.
    std::unique_lock lock(group_.mutex);
    // Wakes on a take by the owner (TakeEvents) or on Release when the window closes or starts a
    // new list.
    group_.changed.wait(lock, [&] { return released_ || group_.taken != takenBefore; });
  }
  void UpdateImageStatus(int, const std::string& info) override {
    std::lock_guard lock(mutex_);
    info_ = info;
  }
  // Finishing and aborting are reported as notes so that TakeEvents runs the play window's
  // handlers on the owner's thread instead of the pump's.
  void PostPlayingFinished() override { group_.PushNote(this, Note::Finished, Tagged(PlayEventKind::Finished)); }
  void PostPumpAborted() override { group_.PushNote(this, Note::Aborted, Tagged(PlayEventKind::Stopped)); }
  void ShowMessage(std::string_view text) override {
    PlayEvent e = Tagged(PlayEventKind::Message);
    e.text = std::string(text);
    group_.Push(std::move(e));
  }
  // The event log list as this window's pump hands it records: the recorder sees every one
  // met, in either direction; the group's list keeps those met while playing forward.
  void SetAccepting(bool accepting) override { group_.log.SetAccepting(accepting); }
  void Clear() override { group_.log.Clear(); }
  // The recorder is given each record while it is recording, even when the group's log is not
  // accepting.
  void Hand(uint8_t* block, int length) override {
    if (recorder_.recording() && length > 0) recorder_.AddEvent({block, static_cast<std::size_t>(length)});
    group_.log.Hand(block, length);
  }

  // The recorder's status for Recording(): the recorder holds its lock while it encodes a
  // frame, the owner reads this copy instead. The pump and the owner both note; the later note
  // reads the later state. Any thread, under none of the window's locks.
  void NoteRecording() {
    // noteMutex_ keeps two notes from interleaving, so the later call's reading of the recorder is
    // the one stored. The recorder is read before mutex_ is taken, so Recording() never waits for
    // a frame being encoded.
    std::lock_guard noting(noteMutex_);
    RecordingStatus r{recorder_.recording(), recorder_.frames(), recorder_.path(), recorder_.codecName(),
                      recorder_.captionPath()};
    std::lock_guard lock(mutex_);
    recording_ = std::move(r);
  }

  PlayEvent Tagged(PlayEventKind kind) const {
    PlayEvent e;
    e.kind = kind;
    e.server = server_;
    e.camera = camera_;
    return e;
  }

  PlayGroup::Impl& group_;
  const int server_;
  const int camera_;
  bool released_ = false;  // under the group's mutex
  int lastShown_ = -1;     // pump thread
  CQuvaImage::Shown shown_;  // pump thread: the shown picture's copy, its buffer reused
  mutable std::mutex mutex_;
  Picture picture_;
  std::string info_;
  RecordingStatus recording_;  // under mutex_
  std::mutex noteMutex_;       // one NoteRecording at a time
  WindowRecorder recorder_;
  CPlayList list_;
  CPlayWnd wnd_;  // last: destroyed (pump joined) before the rest
};

}  // namespace

// The group's Impl holds the search by reference, so the search must outlive the group.
PlayGroup::PlayGroup(Search& search, PlayOptions options) : impl_(std::make_unique<Impl>(search, options)) {}

// Closing every window first joins all pumps while the shared queue, log and pool still exist.
PlayGroup::~PlayGroup() { CloseAll(); }

// The callback runs on pump threads after each push, outside the group's lock.
void PlayGroup::SetWakeup(std::function<void()> wake) {
  std::lock_guard lock(impl_->mutex);
  impl_->wake = std::move(wake);
}

// An open window for the pair is returned as it is. nullptr when kMaxPlayWindows windows are
// already open or the server or camera is out of range (cameras count from 1).
PlayWindow* PlayGroup::Open(int server, int camera) {
  if (PlayWindow* open = Find(server, camera)) return open;
  if (static_cast<int>(impl_->windows.size()) >= kMaxPlayWindows) return nullptr;
  if (server < 0 || server >= kStoreServers || camera < 1 || camera > kStoreCameras) return nullptr;
  auto window = std::make_unique<WindowImpl>(*impl_, server, camera);
  PlayWindow* raw = window.get();
  impl_->windows.emplace(SlotOf(server, camera), std::move(window));
  return raw;
}

// Release comes before erase so that a held pump can get past its wait and be joined. Notes still
// naming the window are dropped because their pointer would dangle in TakeEvents. The shared log
// is reset because its records came from the windows' pumps.
void PlayGroup::Close(int server, int camera) {
  const auto it = impl_->windows.find(SlotOf(server, camera));
  if (it == impl_->windows.end()) return;
  WindowImpl* w = it->second.get();
  w->Release();
  impl_->windows.erase(it);  // the pump is joined here
  {
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->notes, [w](const auto& n) { return n.first == w; });
  }
  impl_->log.SetAccepting(false);
  impl_->log.Clear();
}

// Close erases the entry, so each pass takes the map's first entry again until none is left.
void PlayGroup::CloseAll() {
  while (!impl_->windows.empty()) {
    const auto& [slot, w] = *impl_->windows.begin();
    Close(w->server(), w->camera());
  }
}

PlayWindow* PlayGroup::Find(int server, int camera) const {
  const auto it = impl_->windows.find(SlotOf(server, camera));
  return it == impl_->windows.end() ? nullptr : it->second.get();
}

// Group operations loop over this copy of the pointers in slot order.
std::vector<PlayWindow*> PlayGroup::Windows() const {
  std::vector<PlayWindow*> out;
  for (const auto& [slot, w] : impl_->windows) out.push_back(w.get());
  return out;
}

void PlayGroup::PlayForward() { for (PlayWindow* w : Windows()) w->PlayForward(); }
void PlayGroup::PlayBackward() { for (PlayWindow* w : Windows()) w->PlayBackward(); }
void PlayGroup::Pause() { for (PlayWindow* w : Windows()) w->Pause(); }
void PlayGroup::Stop() { for (PlayWindow* w : Windows()) w->Stop(); }
void PlayGroup::StepForward() { for (PlayWindow* w : Windows()) w->StepForward(); }
void PlayGroup::StepBackward() { for (PlayWindow* w : Windows()) w->StepBackward(); }
void PlayGroup::ZoomIn() { for (PlayWindow* w : Windows()) w->ZoomIn(); }
void PlayGroup::ZoomOut() { for (PlayWindow* w : Windows()) w->ZoomOut(); }
void PlayGroup::ZoomReset() { for (PlayWindow* w : Windows()) w->ZoomReset(); }
void PlayGroup::SetSpeed(int index) { for (PlayWindow* w : Windows()) w->SetSpeed(index); }

// Both queues are swapped out under the lock and taken is bumped to release held pumps. The notes'
// handlers then run without the lock, on the caller's thread, before the events are returned.
std::vector<PlayEvent> PlayGroup::TakeEvents() {
  std::deque<std::pair<WindowImpl*, Note>> notes;
  std::deque<PlayEvent> events;
  {
    std::lock_guard lock(impl_->mutex);
    notes.swap(impl_->notes);
    events.swap(impl_->events);
    ++impl_->taken;
  }
  impl_->changed.notify_all();  // held pumps go on
  for (const auto& [w, note] : notes) {
    if (note == Note::Finished)
      w->wnd().OnImgPlayingFinished();
    else
      w->wnd().OnImgPumpAborted();
  }
  return {std::make_move_iterator(events.begin()), std::make_move_iterator(events.end())};
}

// Returns true once events are waiting and false on timeout; the events stay queued for
// TakeEvents.
bool PlayGroup::WaitEvents(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return !impl_->events.empty(); });
}

// The records the shared log holds (at most 30, per GroupEventLog), as returned by its records().
std::vector<std::vector<uint8_t>> PlayGroup::EventLog() const { return impl_->log.records(); }

}  // namespace qv::player::engine
