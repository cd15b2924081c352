// The main frame's rules that need no window: the layout of the switched-on camera windows,
// which toolbar buttons each function and right allows, the status pane icons and texts, the
// frame-rate and dwell-time lists, and the rotation order. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mirado/control/control.h"

namespace qv::control {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The places of `count` (0..6) switched-on camera windows in an area of width x height, by slot
// (the switched-on windows in camera order). All divisions are integer divisions.
std::vector<Rect> LayoutSlots(int width, int height, int count);

// The server toolbar: buttons in CommandId order (cameras, all on/off, rotate, service,
// beep/DO mask, disk manager, player, information, voice).
struct ServerToolbarInput {
  uint32_t functionMask = 0;
  int cameraCount = 0;
  uint32_t viewRights = 0;     // bit i = camera i + 1 may be viewed
  uint32_t camerasOn = 0;      // bit i = camera window i is on
  bool rotating = false;
};
std::vector<ButtonState> ServerToolbar(const ServerToolbarInput& in);
// The dwell-time list is shown exactly when the rotation button is.
bool DwellListVisible(uint32_t functionMask, uint32_t viewRights, int cameraCount);

// A camera window's toolbar: service condition, configuration, PTZ, snapshot, record.
std::vector<ButtonState> CameraToolbar(uint32_t functionMask, bool recording);

// Camera pane states (the second value of the camera-state message).
inline constexpr int kPaneIdle = 0;
inline constexpr int kPaneReceiving = 1;
inline constexpr int kPaneSaving = 2;
inline constexpr int kPaneNoDisk = 4;
inline constexpr int kPaneBeepOff = 8;
inline constexpr int kPaneBeepOn = 16;

// The bitmap of a pane (1..6 cameras; any pane for the beep states) in `state` with its
// animation counter; "" for an unknown state.
std::string PaneIcon(int pane, int state, int counter);
// The text of camera pane `pane` (1..6) in `state`.
std::string CameraPaneText(int pane, int state);

// The frame-rate list: "fastest", then "%02d fps" of 30 (NTSC) or 25 fps over (skip + 1).
std::vector<std::string> FrameRateTexts(bool ntsc);
// The wanted pause (tens of ms) of a frame-rate entry 0..5; 0 for other entries.
int FrameRatePause(int entry);
// "1 sec" ... "15 sec".
std::vector<std::string> DwellTimeTexts();
// The dwell time of an entry: 1,000 ... 15,000 ms; any other entry gives 15,000.
int DwellTimeMs(int entry);

// Rotation through the camera slots: the position is the index of the camera shown last.
class RotationOrder {
 public:
  // Number of set slots.
  static int CountSet(const std::array<int, 6>& slots);
  // Advances the position by one modulo `cameraCount`, skipping empty slots; returns the new
  // position, or -1 (unchanged) when no slot below the camera count is set.
  int Step(const std::array<int, 6>& slots, int cameraCount);
  int position() const { return position_; }

 private:
  int position_ = -1;
};

}  // namespace qv::control
