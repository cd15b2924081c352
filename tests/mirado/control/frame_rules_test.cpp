/*
 * Checks the viewer's layout and button rules as pure functions, fed plain values with no window
 * or server involved. It covers how the picture area splits into one to six window slots and which
 * server and camera toolbar buttons are shown, enabled or checked for a function mask, view rights
 * and rotation state. It also checks the status pane icons and texts, the frame-rate and dwell
 * lists, and how a rotation order steps over camera slots.
 */
#include "mirado/control/frame_rules.h"

#include <gtest/gtest.h>

namespace qv::control {
namespace {

TEST(Layout, SlotsForOneToSixWindows) {
  // 601 x 401 shows the integer divisions.
  const int W = 601, H = 401;
  // The index is the window count. The odd size shows where the spare pixel goes: 601 splits into
  // 300 and 301 and 401 into 200 and 201, and in thirds 601 gives 200, 200 and 201, so the right
  // column and the bottom row take the remainder.
  const std::vector<std::vector<Rect>> expected = {
      {},
      {{0, 0, 601, 401}},
      {{0, 0, 300, 401}, {300, 0, 301, 401}},
      // Three: two side by side on top, the third across the whole bottom.
      {{0, 0, 300, 200}, {300, 0, 301, 200}, {0, 200, 601, 201}},
      {{0, 0, 300, 200}, {300, 0, 301, 200}, {0, 200, 300, 201}, {300, 200, 301, 201}},
      // Five: three on top, two halves below.
      {{0, 0, 200, 200}, {200, 0, 200, 200}, {400, 0, 201, 200}, {0, 200, 300, 201}, {300, 200, 301, 201}},
      {{0, 0, 200, 200}, {200, 0, 200, 200}, {400, 0, 201, 200},
       {0, 200, 200, 201}, {200, 200, 200, 201}, {400, 200, 201, 201}},
  };
  // Whole vectors are compared, so the slot order matters as well: row by row, left to right.
  for (int n = 0; n <= 6; ++n) EXPECT_EQ(LayoutSlots(W, H, n), expected[n]) << n << " windows";
}

// Returns the first button with the id. A missing id records a non-fatal failure and returns an
// all-default button, so the caller's EXPECT fails on its flags instead of crashing.
const ButtonState& Find(const std::vector<ButtonState>& buttons, int id) {
  for (const auto& b : buttons)
    if (b.id == id) return b;
  // A static object is used so the returned reference stays valid after the call.
  static const ButtonState none{};
  ADD_FAILURE() << "no button " << id;
  return none;
}

TEST(Toolbar, ServerButtonsFollowTheMaskRightsAndRotation) {
  // As the checks below read the fields: function mask, camera count 4, view bits 0b1011 (camera 3
  // lacks its bit), active bits 0b0001 (only camera 1 checked), not rotating.
  ServerToolbarInput in{0x3F03FF, 4, 0b1011, 0b0001, false};
  auto b = ServerToolbar(in);
  // Hidden buttons stay in the list with visible false, which is why camera 5 can still be looked
  // up below.
  ASSERT_EQ(b.size(), 15u);
  EXPECT_EQ(Find(b, kCmdCam1).tooltip, "Cam1 On/Off");
  EXPECT_TRUE(Find(b, kCmdCam1).visible && Find(b, kCmdCam1).enabled && Find(b, kCmdCam1).checked);
  EXPECT_TRUE(Find(b, kCmdCam1 + 2).visible);
  EXPECT_FALSE(Find(b, kCmdCam1 + 2).enabled);  // no view right: shown disabled
  EXPECT_FALSE(Find(b, kCmdCam1 + 4).visible);  // beyond the camera count
  EXPECT_TRUE(Find(b, kCmdAllOn).visible && Find(b, kCmdRotate).visible);
  for (int id : {kCmdServiceServer, kCmdBeepDoMask, kCmdDiskManager, kCmdPlayer, kCmdInfo, kCmdVoice})
    EXPECT_TRUE(Find(b, id).visible) << CommandText(id);

  // Rotating hides the per-camera buttons and all-off but keeps Rotate, now checked.
  in.rotating = true;
  b = ServerToolbar(in);
  EXPECT_FALSE(Find(b, kCmdCam1).visible);
  EXPECT_FALSE(Find(b, kCmdAllOff).visible);
  EXPECT_TRUE(Find(b, kCmdRotate).checked);

  // One viewable camera: no all-on/all-off, no rotation, no dwell list.
  b = ServerToolbar({0x3F03FF, 4, 0b0100, 0, false});
  EXPECT_FALSE(Find(b, kCmdAllOn).visible);
  EXPECT_FALSE(Find(b, kCmdRotate).visible);
  // DwellListVisible takes the mask, the view bits and the camera count.
  EXPECT_FALSE(DwellListVisible(0x3F03FF, 0b0100, 4));

  // Relay only (bits 2, 3, 16): service condition and mask control, nothing of recording.
  b = ServerToolbar({0x1000C, 4, 0xF, 0, false});
  EXPECT_TRUE(Find(b, kCmdServiceServer).visible);
  EXPECT_TRUE(Find(b, kCmdBeepDoMask).visible);
  // Bit 0 of the mask is clear in 0x1000C, so no camera button shows even though all four view
  // bits are set.
  EXPECT_FALSE(Find(b, kCmdDiskManager).visible || Find(b, kCmdPlayer).visible || Find(b, kCmdCam1).visible);
}

TEST(Toolbar, CameraButtonsByMaskBits) {
  // Each row gives a mask and whether Configuration, PTZ, Snapshot and Record should show.
  // Configuration shows for PTZ, view or recording bits, but not for 0x1 alone.
  const struct {
    uint32_t mask;
    bool config, ptz, snap, rec;
  } cases[] = {
      {0x3F03FF, true, true, true, true},
      {0x80000, true, true, false, false},   // PTZ only
      {0x40000, true, false, false, false},  // view only
      {0x330030, true, false, true, true},   // recording: bits 16, 17, 20, 21
      {0x1, false, false, false, false},
  };
  for (const auto& c : cases) {
    const auto b = CameraToolbar(c.mask, true);
    EXPECT_EQ(Find(b, kCmdConfiguration).visible, c.config) << std::hex << c.mask;
    EXPECT_EQ(Find(b, kCmdPtz).visible, c.ptz) << std::hex << c.mask;
    EXPECT_EQ(Find(b, kCmdSnapshot).visible, c.snap) << std::hex << c.mask;
    EXPECT_EQ(Find(b, kCmdRecord).visible, c.rec) << std::hex << c.mask;
    // The second argument true checks Record whatever the mask, even when the button is hidden.
    EXPECT_TRUE(Find(b, kCmdRecord).checked);
  }
}

TEST(StatusPanes, IconsAndTextsByState) {
  // The third argument changes the suffix of animated icons: receiving with 4 gives _1, saving
  // with 5 gives _2. The idle icon carries the camera number instead.
  EXPECT_EQ(PaneIcon(3, kPaneIdle, 5), "IDB_STATE_CAM3");
  EXPECT_EQ(PaneIcon(1, kPaneReceiving, 4), "IDB_STATE_PUMPING_1");
  EXPECT_EQ(PaneIcon(1, kPaneSaving, 5), "IDB_STATE_SAVE_2");
  EXPECT_EQ(PaneIcon(1, kPaneNoDisk, 3), "IDB_STATE_NODISK_1");
  EXPECT_EQ(PaneIcon(7, kPaneBeepOff, 0), "IDB_STATE_BEEPOFF");
  EXPECT_EQ(PaneIcon(7, kPaneBeepOn, 0), "IDB_STATE_BEEPON");
  EXPECT_EQ(CameraPaneText(2, kPaneIdle), "CAM2 STATUS");
  EXPECT_EQ(CameraPaneText(2, kPaneReceiving), "<Monitoring CAM2>");
  EXPECT_EQ(CameraPaneText(2, kPaneSaving), "<Saving Camera 2>");
  EXPECT_EQ(CameraPaneText(2, kPaneNoDisk), "!No Disk Space!");
}

TEST(Lists, FrameRatesOfBothStandardsAndDwellTimes) {
  // true and false select the two standards' lists, which differ only in the second and third
  // entries.
  EXPECT_EQ(FrameRateTexts(true), (std::vector<std::string>{"fastest", "15 fps", "10 fps", "05 fps", "02 fps", "01 fps"}));
  const auto pal = FrameRateTexts(false);
  EXPECT_EQ(pal, (std::vector<std::string>{"fastest", "12 fps", "08 fps", "05 fps", "02 fps", "01 fps"}));
  EXPECT_EQ(FrameRatePause(2), 10);
  const int pauses[] = {0, 6, 10, 20, 45, 100};
  // Pauses grow unevenly across the six indices, from 0 up to 100.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(FrameRatePause(i), pauses[i]);
  EXPECT_EQ(DwellTimeTexts().front(), "1 sec");
  EXPECT_EQ(DwellTimeTexts().back(), "15 sec");
  // Index 4 gives 7000, so the dwell steps are not one second each. Index 9 is the last text, 15
  // seconds.
  EXPECT_EQ(DwellTimeMs(0), 1000);
  EXPECT_EQ(DwellTimeMs(4), 7000);
  EXPECT_EQ(DwellTimeMs(9), 15000);
  // An index below the table falls back to the longest dwell.
  EXPECT_EQ(DwellTimeMs(-1), 15000);
}

TEST(Rotation, StepsSkipEmptySlots) {
  RotationOrder order;
  const std::array<int, 6> slots{0, -1, 2, -1, -1, -1};  // cameras 1 and 3 of 4
  std::vector<int> shown;
  // Step returns a zero-based camera, hence the +1. A fresh order shows camera 1 first and wraps
  // after camera 3.
  for (int i = 0; i < 5; ++i) shown.push_back(order.Step(slots, 4) + 1);
  EXPECT_EQ(shown, (std::vector<int>{1, 3, 1, 3, 1}));
  EXPECT_EQ(RotationOrder::CountSet(slots), 2);
  RotationOrder none;
  // -1 means there is nothing to show: either no slot is set or the camera count is zero.
  EXPECT_EQ(none.Step({-1, -1, -1, -1, -1, -1}, 4), -1);
  EXPECT_EQ(none.Step(slots, 0), -1);
  // A slot of a camera beyond the count is never shown.
  RotationOrder beyond;
  EXPECT_EQ(beyond.Step({-1, -1, -1, -1, 4, -1}, 4), -1);
}

}  // namespace
}  // namespace qv::control
