// What a play window's engine needs from the screen and from the event log: the view that
// paints the frames and the status pane, and the sink that takes the event records met while
// playing forward. The Qt window implements both; player-cli and the tests have headless ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::player {

class CQuvaImage;

// Messages of the play window (information boxes shown by the pump).
inline constexpr const char* kMsgUnableToOpenFjp = "Unable to Open FJP file";
inline constexpr const char* kMsgOverwriteIdx = "You can not overwrite currently used idx file.";

class PlayView {
 public:
  virtual ~PlayView() = default;

  // Pump thread, synchronous: paint the image object's current frame (the picture at its shown
  // size, or "Image Not Found" when the frame is missing), shown for list position `position`;
  // -1 means nothing was read yet (the first cycle of a new pump), which a view leaves blank.
  // `erase` when the picture became smaller. Returns once painted: the pump waits for it,
  // which is what keeps the shown spacing.
  virtual void ShowFrame(const CQuvaImage& image, int position, bool erase) = 0;
  // Pump thread, synchronous: the slider thumb (position, not below 0) and status pane 3.
  virtual void UpdateImageStatus(int position, const std::string& info) = 0;
  // Pump thread, posted: the end (or start) of the list was reached. The owner calls
  // CPlayWnd::OnImgPlayingFinished on its own thread.
  virtual void PostPlayingFinished() = 0;
  // Pump thread, posted: the pump has left its loop. The owner calls
  // CPlayWnd::OnImgPumpAborted on its own thread (not needed while the window is destroyed).
  virtual void PostPumpAborted() = 0;
  // Any thread: an information message box.
  virtual void ShowMessage(std::string_view text) = 0;
};

// The event log list of the play log view: it accepts event records only while playing
// forward, holds at most its lines, and gives every block back to its pool.
class PlayEventSink {
 public:
  virtual ~PlayEventSink() = default;
  virtual void SetAccepting(bool accepting) = 0;
  // Drops every line (their blocks go back to the pool).
  virtual void Clear() = 0;
  // Pump thread: takes `block` (an event record of `length` bytes from the event pool); gives
  // it back to the pool at once when not accepting.
  virtual void Hand(uint8_t* block, int length) = 0;
};

}  // namespace qv::player
