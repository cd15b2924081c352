// A play view without a screen (player-cli, tests, benchmarks): each shown frame is noted with
// its position, times and information line and handed to a callback; the posted notes wait
// in a queue until the owner's thread runs them against the engine; messages are recorded.
// Also a headless event log list that accepts, holds and returns event records.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/platform/event_queue.h"
#include "player/playback/play_view.h"
#include "player/playback/play_wnd.h"
#include "player/playback/sb_pool.h"

namespace qv::player {

struct ShownFrame {
  int position = -1;
  bool present = false;          // false: "Image Not Found"
  bool hasImage = false;
  int width = 0, height = 0;     // shown size
  int64_t listTime = -1;         // the play-list (or corrected) time
  int64_t headerMs = -1;         // header capture time in ms (its own clock), -1 when missing
  std::string info;              // the information line
  std::chrono::steady_clock::time_point shownAt;
};

class HeadlessPlayView : public PlayView {
 public:
  // Pump thread: called for every shown frame at a position >= 0 (the pump waits for it).
  using FrameFn = std::function<void(const ShownFrame&, const CQuvaImage&)>;
  // `keepFrames` false: frames go to the callback only (long runs keep no list).
  explicit HeadlessPlayView(FrameFn onFrame = {}, bool keepFrames = true)
      : onFrame_(std::move(onFrame)), keepFrames_(keepFrames) {}

  void ShowFrame(const CQuvaImage& image, int position, bool erase) override;
  void UpdateImageStatus(int position, const std::string& info) override;
  void PostPlayingFinished() override { notes_.Post(Note::Finished); }
  void PostPumpAborted() override { notes_.Post(Note::Aborted); }
  void ShowMessage(std::string_view text) override;

  // Owner's thread: runs the posted notes against `wnd` until `done()` holds after a note (or
  // at once), or `timeout` passes. true when `done()` held.
  bool RunNotes(CPlayWnd& wnd, const std::function<bool()>& done, std::chrono::milliseconds timeout);

  std::vector<ShownFrame> frames() const;
  std::vector<std::string> messages() const;
  std::string status() const;
  void ClearFrames();

 private:
  enum class Note { Finished, Aborted };
  FrameFn onFrame_;
  bool keepFrames_;
  platform::EventQueue<Note> notes_;
  mutable std::mutex mutex_;
  std::vector<ShownFrame> frames_;
  std::vector<std::string> messages_;
  std::string status_;
};

// The play log list without a screen: holds up to `lines` records (older ones are given back)
// while accepting; tests read what it holds.
class HeadlessEventLog : public PlayEventSink {
 public:
  HeadlessEventLog(SbPool& pool, std::size_t lines = kEventPoolBlocks - 1) : pool_(pool), lines_(lines) {}
  ~HeadlessEventLog() override { Clear(); }
  void SetAccepting(bool accepting) override;
  void Clear() override;
  void Hand(uint8_t* block, int length) override;
  // Copies of the records held, oldest first.
  std::vector<std::vector<uint8_t>> records() const;
  int handed() const;

 private:
  SbPool& pool_;
  std::size_t lines_;
  mutable std::mutex mutex_;
  bool accepting_ = false;
  std::vector<std::pair<uint8_t*, int>> held_;
  int handed_ = 0;
};

}  // namespace qv::player
