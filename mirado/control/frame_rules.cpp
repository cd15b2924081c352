/*
 * Pure rules for the control window: slot rectangles for up to six windows, and which toolbar
 * buttons show, are enabled and are checked, derived from the function mask and view rights. It
 * also gives pane icon and status texts from a state and an animation counter, the frame-rate and
 * dwell-time choices, and the rotation step through camera slots. RotationOrder's position is the
 * only state kept between calls.
 */
#include "mirado/control/frame_rules.h"

#include <bit>
#include <cstdio>

#include "mirado/control/properties.h"

namespace qv::control {
namespace {

ButtonState Button(int id, bool visible, bool enabled = true, bool checked = false) {
  return ButtonState{id, std::string(CommandText(id)), visible, enabled, checked};
}

int Viewable(uint32_t viewRights, int cameraCount) {
  // This is a mask of the first cameraCount bits; 32 or more gives all bits, because shifting by
  // 32 is undefined. A count of 3 gives 0b111.
  const uint32_t cameras = cameraCount >= 32 ? ~0u : (1u << cameraCount) - 1;
  // For example, rights 0b1011 with 3 cameras keep 0b011, which gives 2.
  return std::popcount(viewRights & cameras);
}

std::string Format(const char* format, int value) {
  char text[64];
  // snprintf truncates to 63 characters.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// With n=3 on 800x600, slots 0 and 1 are the top halves (0,0,400,300) and (400,0,400,300), and
// slot 2 spans the bottom (0,300,800,300). With n=5, the top row is three thirds and the bottom
// row two halves. With n=1 the slot fills the area, and n<=0 gives no slots.
std::vector<Rect> LayoutSlots(int w, int h, int n) {
  std::vector<Rect> slots;
  for (int slot = 0; slot < n && slot < 6; ++slot) {
    int left = 0, right = w, top = 0, bottom = h;
    if (n >= 2 && n <= 4) {
      if (!(n == 3 && slot == 2)) {
        if (slot % 2 == 0) right = w / 2;
        else left = w / 2;
      }
      if (n >= 3) {
        if (slot < 2) bottom = h / 2;
        else top = h / 2;
      }
    } else if (n >= 5) {
      if (slot < 3 || n == 6) {
        // Thirds use integer division; a width of 800 splits at 266 and 533.
        left = (slot % 3) * w / 3;
        right = (slot % 3 + 1) * w / 3;
      } else {
        if (slot == 3) right = w / 2;
        else left = w / 2;
      }
      if (slot < 3) bottom = h / 2;
      else top = h / 2;
    }
    slots.push_back({left, top, right - left, bottom - top});
  }
  return slots;
}

bool DwellListVisible(uint32_t functionMask, uint32_t viewRights, int cameraCount) {
  return (functionMask & mask::kRotate) && Viewable(viewRights, cameraCount) >= 2;
}

std::vector<ButtonState> ServerToolbar(const ServerToolbarInput& in) {
  std::vector<ButtonState> b;
  const bool camCtrl = in.functionMask & mask::kCamCtrl;
  for (int i = 0; i < 6; ++i)
    b.push_back(Button(kCmdCam1 + i, camCtrl && i < in.cameraCount && !in.rotating,
                       (in.viewRights >> i) & 1, (in.camerasOn >> i) & 1));
  const bool several = Viewable(in.viewRights, in.cameraCount) >= 2;
  b.push_back(Button(kCmdAllOn, camCtrl && several && !in.rotating));
  b.push_back(Button(kCmdAllOff, camCtrl && several && !in.rotating));
  // The rotate button is always enabled when shown and is checked while rotating.
  b.push_back(Button(kCmdRotate, DwellListVisible(in.functionMask, in.viewRights, in.cameraCount), true, in.rotating));
  const uint32_t m = in.functionMask;
  // Each remaining button shows on its function-mask bit; the service button shows on any of
  // three.
  b.push_back(Button(kCmdServiceServer, m & ((1u << 1) | (1u << 2) | (1u << 17))));
  b.push_back(Button(kCmdBeepDoMask, m & (1u << 3)));
  b.push_back(Button(kCmdDiskManager, m & (1u << 4)));
  b.push_back(Button(kCmdPlayer, m & (1u << 5)));
  b.push_back(Button(kCmdInfo, m & (1u << 6)));
  b.push_back(Button(kCmdVoice, m & (1u << 8)));
  return b;
}

std::vector<ButtonState> CameraToolbar(uint32_t m, bool recording) {
  // The camera's service condition follows the server's: beep, relay or recording.
  return {Button(kCmdServiceCamera, m & ((1u << 1) | (1u << 2) | (1u << 17))),
          Button(kCmdConfiguration, m & 0xF0000u),
          Button(kCmdPtz, m & (1u << 19)),
          Button(kCmdSnapshot, m & (1u << 20)),
          Button(kCmdRecord, m & (1u << 21), true, recording)};
}

std::string PaneIcon(int pane, int state, int counter) {
  // A negative counter is treated as 0, so the modulo below never goes negative.
  if (counter < 0) counter = 0;
  switch (state) {
    case kPaneIdle: return Format("IDB_STATE_CAM%d", pane);
    // The counter cycles the frames: 7 gives "IDB_STATE_PUMPING_1". The no-disk icon alternates
    // between two frames.
    case kPaneReceiving: return Format("IDB_STATE_PUMPING_%d", counter % 3);
    case kPaneSaving: return Format("IDB_STATE_SAVE_%d", counter % 3);
    case kPaneNoDisk: return Format("IDB_STATE_NODISK_%d", counter % 2);
    case kPaneBeepOff: return "IDB_STATE_BEEPOFF";
    case kPaneBeepOn: return "IDB_STATE_BEEPON";
    // An unknown state gives an empty name.
    default: return {};
  }
}

std::string CameraPaneText(int pane, int state) {
  switch (state) {
    case kPaneReceiving: return Format("<Monitoring CAM%d>", pane);
    case kPaneSaving: return Format("<Saving Camera %d>", pane);
    case kPaneNoDisk: return "!No Disk Space!";
    default: return Format("CAM%d STATUS", pane);
  }
}

namespace {
constexpr int kSkipNtsc[6] = {0, 1, 2, 5, 14, 29};
constexpr int kSkipOther[6] = {0, 1, 2, 4, 11, 24};
constexpr int kPause[6] = {0, 6, 10, 20, 45, 100};
constexpr int kDwellMs[7] = {1000, 2000, 3000, 5000, 7000, 10000, 15000};
}  // namespace

std::vector<std::string> FrameRateTexts(bool ntsc) {
  std::vector<std::string> texts{"fastest"};
  const int rate = ntsc ? 30 : 25;
  // Entry i shows the rate divided by one more than its skip: NTSC entry 3 skips 5, so 30/6 gives
  // "05 fps", and non-NTSC entry 5 gives 25/25, "01 fps".
  for (int i = 1; i < 6; ++i) texts.push_back(Format("%02d fps", rate / ((ntsc ? kSkipNtsc : kSkipOther)[i] + 1)));
  return texts;
}

// Out-of-range entries pause 0.
int FrameRatePause(int entry) { return entry >= 0 && entry < 6 ? kPause[entry] : 0; }

std::vector<std::string> DwellTimeTexts() {
  return {"1 sec", "2 sec", "3 sec", "5 sec", "7 sec", "10 sec", "15 sec"};
}

// Out-of-range entries give 15000, the longest dwell.
int DwellTimeMs(int entry) { return entry >= 0 && entry < 7 ? kDwellMs[entry] : 15000; }

int RotationOrder::CountSet(const std::array<int, 6>& slots) {
  int n = 0;
  // Negative entries count as unset slots.
  for (int s : slots) n += s >= 0;
  return n;
}

// Moves forward from position_ one slot at a time, modulo cameraCount, trying at most
// min(cameraCount, 6) positions. It stores and returns the first set slot, or returns -1 with
// position_ unchanged. For example, with count 4, position 1 and only slots 0 and 3 set, it tries
// 2, then stops at 3; the next call wraps to 0.
int RotationOrder::Step(const std::array<int, 6>& slots, int cameraCount) {
  if (cameraCount <= 0) return -1;
  int pos = position_;
  for (int i = 0; i < cameraCount && i < 6; ++i) {
    // Adding cameraCount keeps the sum non-negative, so a position_ of -1 tries slot 0 first.
    pos = (pos + 1 + cameraCount) % cameraCount;
    // The count may exceed six, so positions past the array are skipped.
    if (pos < 6 && slots[pos] >= 0) return position_ = pos;
  }
  return -1;
}

}  // namespace qv::control
