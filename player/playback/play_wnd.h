// `CPlayWnd`: the engine of one play window, without a screen. It plays the play list of one
// server and camera: the user interface thread gives the commands (256-267) and the pump thread
// (`ImgPumpThread`) reads, decodes, shows and paces the frames. The view and the event sink are
// interfaces (play_view.h).
//
// Threads: every public member is called on the owner's (user interface) thread; the pump
// calls the view and the sink. The state, command and the stop and pause events are shared
// under one lock; the play list and the image object have their own.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "player/app/model_table.h"
#include "player/app/path_map.h"
#include "player/playback/play_list.h"
#include "player/playback/play_view.h"
#include "player/playback/quva_image.h"
#include "player/playback/sb_pool.h"

namespace qv::player {

// States.
inline constexpr int kStateIdle = 0;
inline constexpr int kStateReady = 1;
inline constexpr int kStateForward = 2;
inline constexpr int kStateBackward = 3;
inline constexpr int kStatePaused = 4;

// Commands.
inline constexpr int kCmdNewList = 256;
inline constexpr int kCmdListReady = 257;
inline constexpr int kCmdPlayBackward = 258;
inline constexpr int kCmdPlayForward = 259;
inline constexpr int kCmdPause = 260;
inline constexpr int kCmdStop = 261;
inline constexpr int kCmdStepForward = 262;
inline constexpr int kCmdStepBackward = 263;
inline constexpr int kCmdEndOfList = 264;
inline constexpr int kCmdReadError = 265;
inline constexpr int kCmdSeek = 266;
inline constexpr int kCmdClosing = 267;

inline constexpr int kSpeedCount = 13;
inline constexpr int kDefaultSpeed = 3;
inline constexpr int kPacedSpeeds = 8;
inline constexpr int kMaxWaitMs = 2000;
inline constexpr std::array<double, kSpeedCount> kSpeedFactors = {0.1, 0.2, 0.5, 1.0, 2.0, 4.0, 6.0,
                                                                  8.0, 10.0, 12.0, 14.0, 16.0, 24.0};
inline constexpr std::array<int, kSpeedCount> kSpeedSkips = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 7, 15};
// The speed combo's entries (strings 65308 to 65320).
inline constexpr std::array<const char*, kSpeedCount> kSpeedLabels = {
    "X 0.1", "X 0.2", "X 0.5", "original", "X 2.0", "X 4.0", "X 6.0", "X 8.0",
    "X10(fastest)", "X10(skip1)", "X10(skip3)", "X10(skip7)", "X10(skip15)"};

// The milliseconds the pump waits before swapping in a frame read `spacingMs` after the one
// shown: spacing / factor, capped at 2000, less what the cycle already took, not below 0.
int64_t PacingWait(int64_t spacingMs, double factor, int64_t elapsedMs);

// What the pump reads from.
struct PlaySource {
  int mode = kModeSingleRecording;  // 1 image provider, 2 managed store, 3 single recording
  std::string path;                 // "host:port", the catalogue path (stored form), the data file (native)
  NativePathFn native = NativePathAsIs;
  int32_t serverTimeOffset = 0;     // seconds, the recording-server entry's offset (mode 1)
};

class CPlayWnd {
 public:
  // `view`, `list`, `models`, `sink` and `pool` must outlive the window; `sink` and `pool`
  // may be null (events are then skipped).
  CPlayWnd(PlayView& view, CPlayList& list, const ModelTable* models, PlaySource source,
           PlayEventSink* sink = nullptr, SbPool* pool = nullptr);
  // The destruction sequence: a running pump is stopped (command 267) and joined.
  ~CPlayWnd();
  CPlayWnd(const CPlayWnd&) = delete;
  CPlayWnd& operator=(const CPlayWnd&) = delete;

  // The multi-camera window created the window: state 1 with command 257 when the list has
  // items, else state 0.
  void ListReady();
  // A new search result: command 256; a running pump is stopped and the window goes to 0.
  void NewList();

  void PlayForward();
  void PlayBackward();
  void Pause();
  void Stop();
  void StepForward();
  void StepBackward();
  void JumpToFirst();
  // Slider moved by the user to `position` (ignored in state 0).
  void Seek(int position);
  // Speed combo entry 0-12; the play list's skip follows the skip table.
  void SetSpeed(int index);

  // Print, print preview and Save as: while playing, pauses, runs `action` (the dialog),
  // then plays on in the former direction; otherwise just runs it.
  void RunPaused(const std::function<void()>& action);

  // Handlers of the posted notes (owner's thread).
  void OnImgPlayingFinished();
  void OnImgPumpAborted();

  // Clip saving (the "IDX&FJP" choice of Save as): `basePath` without extension gets ".fjp"
  // and ".idx" appended frame by frame. 0 started; -1 refused (the index being played, with
  // its message). Calling it while saving switches saving off (returns 1).
  int ToggleClip(const std::string& chosenPath);
  bool clipSaving() const;

  // Enabled commands.
  bool CanPause() const;
  bool CanPlayForward() const;
  bool CanStop() const;
  bool CanPlayBackward() const;
  bool CanStepForward() const;
  bool CanStepBackward() const;

  int state() const;
  // True while the pump has suspended itself (paused, waiting for a command).
  bool PumpSuspended() const;
  int command() const;
  int speedIndex() const;
  // Status pane 1: "x %2.0f" from 1 up, "x %0.1f" below, blank in state 0.
  std::string SpeedText() const;
  // Status pane 2: the zoom text.
  std::string ZoomText() const { return image_.ZoomText(); }
  CQuvaImage& image() { return image_; }
  CPlayList& list() { return list_; }

 private:
  void StartPumpIfReady();
  void Resume();
  void SetEvents(bool stop, bool pause);
  void StopPumpAndJoin(int command);

  // Pump thread (play_pump.cpp).
  void ImgPumpThread();
  struct PumpState;
  bool PumpCycle(PumpState& p);
  bool Fetch(PumpState& p, const PlayItem& item);
  void AppendClip(int position);
  bool WaitOrStop(int64_t ms);

  PlayView& view_;
  CPlayList& list_;
  CQuvaImage image_;
  PlaySource source_;
  PlayEventSink* sink_;
  SbPool* pool_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // resume and stop
  int state_ = kStateIdle;
  int command_ = kCmdNewList;
  bool stopEvent_ = false;
  bool pauseEvent_ = false;
  bool suspended_ = false;
  bool resumeRequested_ = false;  // a resume that came while the pump was still running
  bool jumpToFirst_ = false;
  bool pumpEnded_ = false;  // the pump left its loop: its "aborted" note is current
  int speed_ = kDefaultSpeed;
  std::string clipBase_;
  std::thread pump_;
};

}  // namespace qv::player
