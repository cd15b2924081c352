// The record command of a playing window ("Save as" with an AVI name): every frame the window
// shows goes into the AVI file, in whichever direction and at whatever speed it plays, and
// every event record it meets becomes a caption. The writer opens on the first frame shown
// after Start (for that frame's size) and closes on Stop.
//
// Thread: Start and Stop on the window's thread, AddFrame and AddEvent on its pump; every
// call takes the recorder's lock, so Stop may come while the pump records.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "player/export/avi_writer.h"
#include "player/export/event_text.h"
#include "player/playback/quva_image.h"

namespace qv::player {

class WindowRecorder {
 public:
  explicit WindowRecorder(ShowMessageFn showMessage = {});
  ~WindowRecorder();  // stops (as Stop)

  // Arms the recorder for `path` (a name ending in ".avi", any case; false otherwise).
  // Recording already in progress is stopped first.
  bool Start(const std::string& path, const AviWriterOptions& options = {}, int32_t captionBits = kAllColumns);
  // The option bits of the captions from the next one on (the document's bits may change).
  void SetCaptionBits(int32_t bits);

  // A frame just shown: BGR pixels of width x height, rows `stride` bytes apart, top row first.
  // The first frame opens the writer (a failure ends the recording with its message) and the
  // caption file beside it; a frame of another size ends the recording with "Image size has
  // been changed,\n\nso recording is stopped."; a failed write ends it too. true while
  // recording goes on.
  bool AddFrame(const uint8_t* bgr, int width, int height, std::size_t stride);
  // AddFrame of the picture `image` shows (copied out under its lock); false without one.
  bool AddShown(const CQuvaImage& image);
  // An event record met (20 bytes or more): a caption at the frames written so far. Nothing
  // before the first frame or after the recording ended.
  void AddEvent(std::span<const uint8_t> record);
  // Closes the AVI and caption files.
  void Stop();

  // Armed or writing.
  bool recording() const;
  int frames() const;
  std::string codecName() const;
  std::string path() const;
  std::string captionPath() const;  // "" when no caption file was created

 private:
  void EndLocked();

  ShowMessageFn showMessage_;
  mutable std::mutex mutex_;
  AviWriter writer_;
  AviWriterOptions options_;
  std::string path_;
  std::string captionPath_;
  int32_t bits_ = kAllColumns;
  bool armed_ = false;
  int frames_ = 0;
};

}  // namespace qv::player
