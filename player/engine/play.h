// Play windows: the multi-camera window's engine (PlayGroup) opens up to nine play windows over
// the play lists of a search, one per checked row, passes the toolbar's commands to all of them,
// and gathers what their pumps report into one queue. Each PlayWindow takes the commands of its
// own toolbar, speed combo and slider.
//
// Threads: every member is called on the owner's thread (the user-interface thread, or
// player-cli's main thread). Each window's pump thread reads, decodes and paces the frames; it
// never calls the owner: it queues PlayEvents and calls the wake-up function, which may run on
// any thread and must only post a note to the owner's loop. The owner then calls TakeEvents,
// which also finishes the pumps' end-of-list and stop notes on its thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "player/engine/export.h"

namespace qv::player::engine {

class Search;

// Window states.
inline constexpr int kStateIdle = 0;     // no items
inline constexpr int kStateReady = 1;    // stopped at the start
inline constexpr int kStateForward = 2;
inline constexpr int kStateBackward = 3;
inline constexpr int kStatePaused = 4;

inline constexpr int kSpeedCount = 13;
inline constexpr int kDefaultSpeed = 3;  // "original"
// The speed combo's entries, in order.
extern const std::array<const char*, kSpeedCount> kSpeedLabels;

inline constexpr int kMaxPlayWindows = 9;

struct GridShape {
  int rows = 1;
  int columns = 1;
};
// The grid of the multi-camera window for `open` windows: 1x1, 1x2, 2x2, 2x3 or 3x3.
GridShape GridFor(int open);
// The slot of a server's camera: windows are laid out in slot order.
inline int SlotOf(int server, int camera) { return camera + server * 6; }

struct PlayOptions {
  // Frame events carry a copy of the stored record (snapshots of every frame, recording).
  bool keepRecords = false;
  // The pump waits until the owner has taken each frame event: no frame is skipped by a slow
  // owner (player-cli writing every frame). Off for a screen, where the newest picture wins.
  bool holdFrames = false;
  // Frames are decoded for painting (TakePicture); off when only records and texts are used.
  bool pictures = true;
};

enum class PlayEventKind {
  Frame,        // a frame was shown (or "Image Not Found" at its position)
  Message,      // an information box for the user (`text`)
  EventRecord,  // an event record met while playing forward (`record`)
  Finished,     // the end (or start) of the list was reached
  Stopped,      // the pump ended (stop, failure, or the list ended while stepping)
};

struct PlayEvent {
  PlayEventKind kind = PlayEventKind::Frame;
  int server = 0;
  int camera = 0;
  int position = -1;           // list position of the frame
  bool present = false;        // false: "Image Not Found"
  int width = 0, height = 0;   // shown size
  int64_t listTime = -1;       // the play-list time (corrected for a recording server)
  bool hasItem = false;        // the play item of the frame: its recording file and record offset
  uint32_t fileId = 0;
  int32_t offset = 0;
  std::string text;            // the information line, or the message
  std::vector<uint8_t> record; // the stored record (keepRecords) or the event record
};

// The record command of a play window: what the AVI file it writes is made with.
struct RecordOptions {
  int fps = 30;  // one of kFrameRates
  CodecChoice codec = CodecChoice::Mpeg4V2;
  int32_t captionBits = kAllColumns;
};

struct RecordingStatus {
  bool recording = false;   // armed or writing
  int frames = 0;
  std::string path;
  std::string codecName;    // "" until the first frame opened the writer
  std::string captionPath;  // "" when no caption file was created
};

// What a play window's toolbar, combo, slider and status panes show.
struct PlayStatus {
  int state = kStateIdle;
  int count = 0;              // items of the list
  int position = -1;
  int speedIndex = kDefaultSpeed;
  std::string speedText;      // pane 1
  std::string zoomText;       // pane 2
  std::string info;           // pane 3: the information line of the shown frame
  bool canPlayForward = false, canPlayBackward = false, canPause = false, canStop = false;
  bool canStepForward = false, canStepBackward = false;
  bool clipSaving = false;
  bool atEnd = false;         // stopped at the end of the list, waiting for a command
  bool suspended = false;     // the pump waits for a command (paused, or a step done)
};

// The speed factor an export of this window's row keeps to (ExportRequest::pacingFactor):
// the factor of the speed while the window plays in either direction at a paced speed
// (0.1 to 8); 0 otherwise (paused, stopped, or an unpaced speed).
double PacingFactor(const PlayStatus& status);

// The shown picture: rows of width x 3 bytes (blue, green, red), top row first, at the size
// after the recorders' corrections (`shownWidth` x `shownHeight` is that size zoomed).
struct Picture {
  int position = -1;
  bool hasImage = false;
  bool framePresent = false;  // false: paint "Image Not Found"
  int width = 0, height = 0;
  int shownWidth = 0, shownHeight = 0;
  unsigned orientation = 0;   // 1 flipped upside down, 2 mirrored
  std::string timeOverlay;    // the time text drawn over the picture
  int64_t listTime = -1;      // the frame's play-list time (stored on the recording computer)
  uint64_t sequence = 0;      // counts the pictures of this window
  std::vector<uint8_t> pixels;
};

class PlayWindow {
 public:
  virtual ~PlayWindow() = default;
  virtual int server() const = 0;
  virtual int camera() const = 0;

  virtual void PlayForward() = 0;
  virtual void PlayBackward() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void StepForward() = 0;
  virtual void StepBackward() = 0;
  virtual void JumpToFirst() = 0;
  // The slider moved to `position`.
  virtual void Seek(int position) = 0;
  // Speed combo entry 0-12.
  virtual void SetSpeed(int index) = 0;
  virtual bool ZoomIn() = 0;
  virtual bool ZoomOut() = 0;
  virtual bool ZoomReset() = 0;
  virtual void ToggleFlip() = 0;
  virtual void ToggleMirror() = 0;
  // Clip saving ("IDX&FJP"): 0 started, 1 stopped (it was on), -1 refused with its message.
  virtual int ToggleClip(const std::string& chosenPath) = 0;
  // Pauses a playing window around `action` (a dialog), then plays on.
  virtual void RunPaused(const std::function<void()>& action) = 0;

  // The record command: every frame shown from now on goes into the AVI file at `path` (a name
  // ending in ".avi"; false otherwise), in either direction and at any speed, and every event
  // record met becomes a caption. The file is closed by StopRecording, Stop, or the window's end.
  virtual bool StartRecording(const std::string& path, const RecordOptions& options = {}) = 0;
  virtual void StopRecording() = 0;
  // What the record command is doing; never waits for the pump's frame in progress.
  virtual RecordingStatus Recording() const = 0;
  // The caption parts of the next captions of a recording (the document's option bits).
  virtual void SetCaptionBits(int32_t bits) = 0;
  // The snapshot of the shown frame: the stored record unless `overlay` is asked for or the
  // picture was flipped or corrected for display. Error when nothing is shown.
  virtual Result<std::vector<uint8_t>> Snapshot(bool overlay) const = 0;

  virtual PlayStatus Status() const = 0;
  // The newest shown picture (a copy; the pump goes on meanwhile).
  virtual Picture TakePicture() const = 0;
  // The stored record of the shown frame; empty when none.
  virtual std::vector<uint8_t> CurrentRecord() const = 0;
};

class PlayGroup {
 public:
  // Windows read `search`'s play lists; the search must outlive the group.
  PlayGroup(Search& search, PlayOptions options = {});
  ~PlayGroup();
  PlayGroup(const PlayGroup&) = delete;
  PlayGroup& operator=(const PlayGroup&) = delete;

  // Any thread may call `wake` when events are queued; it must only post to the owner's loop.
  void SetWakeup(std::function<void()> wake);

  // A checked row: the window of (server, camera), created over its play list (state 1 when
  // it has items, else 0). Null when nine are open already; the open one when it exists.
  PlayWindow* Open(int server, int camera);
  // An unchecked row: the window goes, and the event log stops accepting and is emptied.
  void Close(int server, int camera);
  void CloseAll();
  PlayWindow* Find(int server, int camera) const;
  // Open windows in slot order.
  std::vector<PlayWindow*> Windows() const;

  // The multi-camera toolbar: the command to every open window.
  void PlayForward();
  void PlayBackward();
  void Pause();
  void Stop();
  void StepForward();
  void StepBackward();
  void ZoomIn();
  void ZoomOut();
  void ZoomReset();
  void SetSpeed(int index);

  // Finishes the pumps' notes and returns the queued events, oldest first.
  std::vector<PlayEvent> TakeEvents();
  // Waits up to `timeout` for an event; true when one is queued.
  bool WaitEvents(std::chrono::milliseconds timeout);

  // The event log list: the event records it holds (at most 30), oldest first.
  std::vector<std::vector<uint8_t>> EventLog() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::player::engine
