/*
 * Tests the picture painting helpers, which run in two stages. PlanPainting turns a frame and
 * window size, the mirror options and a time position into a PictureInfo holding the output size,
 * drawing flags and time text origin. RenderPainted then applies that plan to a BGR image, and the
 * caller may set timeText on the plan in between. TimeText and MonthName build the capture-time
 * string drawn in the box.
 */
#include "mirado/control/picture_paint.h"

#include <gtest/gtest.h>

namespace qv::control {
namespace {

TEST(TimeText, FormatAndMonthNames) {
  // The last field is hundredths: 52 prints as .520, always three digits after the point.
  EXPECT_EQ(TimeText({2003, 7, 5, 14, 3, 9, 52}), "JUL 05,2003 14:03:09.520");
  // Month 0 and month 12 both give Dec.
  EXPECT_EQ(MonthName(0), "Dec");
  EXPECT_EQ(MonthName(12), "Dec");
  EXPECT_EQ(MonthName(1), "Jan");
  // A month the server should never send is not looked up past the table.
  EXPECT_EQ(MonthName(13), "???");
  EXPECT_EQ(TimeText({2003, 200, 1, 0, 0, 0, 0}).substr(0, 4), "??? ");
}

TEST(PaintPlan, SizesAndTimePositions) {
  // Each row gives the source size, window size and time position, then the planned size, the
  // doubled, one-field and halved flags, and the time text origin. Examples: 240 lines double to
  // 480; 704x480 in a 352x240 window draws one field; 352x112 is halved to 176 wide. The bottom
  // positions put the text 13 lines above the picture height (240 gives 227, 480 gives 467).
  const struct {
    int w, h, winW, winH;
    TimePosition pos;
    int outW, outH;
    bool doubled, field, halved;
    int tx, ty;
  } cases[] = {
      {704, 240, 800, 600, TimePosition::None, 704, 480, true, false, false, 0, 0},
      {704, 288, 100, 100, TimePosition::None, 704, 576, true, false, false, 0, 0},
      {704, 480, 352, 240, TimePosition::None, 704, 480, false, true, false, 0, 0},
      {704, 480, 704, 480, TimePosition::None, 704, 480, false, false, false, 0, 0},
      {352, 112, 400, 300, TimePosition::TopRight, 176, 112, false, false, true, 47, 0},
      {352, 144, 400, 300, TimePosition::None, 352, 144, false, false, false, 0, 0},
      {100, 80, 400, 300, TimePosition::TopRight, 100, 80, false, false, false, 2, 0},
      {352, 240, 400, 300, TimePosition::TopLeft, 352, 240, false, false, false, 0, 0},
      {352, 240, 400, 300, TimePosition::BottomLeft, 352, 240, false, false, false, 0, 227},
      {704, 240, 400, 300, TimePosition::BottomRight, 704, 480, true, false, false, 575, 467},
  };
  for (const auto& c : cases) {
    PictureInfo info;
    // The sixth argument true is why every plan here has mirrorV set.
    PlanPainting(c.w, c.h, c.winW, c.winH, false, true, c.pos, info);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(info.width, c.outW);
    EXPECT_EQ(info.height, c.outH);
    EXPECT_EQ(info.doubleLines, c.doubled);
    EXPECT_EQ(info.oneField, c.field);
    EXPECT_EQ(info.halveWidth, c.halved);
    EXPECT_EQ(info.timeX, c.tx);
    EXPECT_EQ(info.timeY, c.ty);
    EXPECT_TRUE(info.mirrorV);
  }
}

// Channel 0 holds x and channel 1 holds y (both cut to a byte), and channel 2 is a constant 7, so
// any output pixel shows where it was read from.
BgrImage Gradient(int w, int h) {
  BgrImage img{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 7;
    }
  return img;
}

uint8_t At(const BgrImage& img, int x, int y, int channel) {
  return img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 3 + channel];
}

TEST(PaintRender, DoublesFieldsAndMirrors) {
  PictureInfo info;
  PlanPainting(704, 240, 800, 600, true, true, TimePosition::None, info);
  const BgrImage out = RenderPainted(Gradient(704, 240), info);
  ASSERT_EQ(out.height, 480);
  // Lines 2k and 2k + 1 both come from field line k (counted from the bottom: mirrored).
  EXPECT_EQ(At(out, 0, 0, 1), 239);
  EXPECT_EQ(At(out, 0, 1, 1), 239);
  EXPECT_EQ(At(out, 0, 2, 1), 238);
  EXPECT_EQ(At(out, 0, 0, 0), static_cast<uint8_t>(703));  // left-right mirrored
}

TEST(PaintRender, OneFieldAndTheTimeTextBox) {
  PictureInfo info;
  // A 704x480 frame in a 352x240 window draws one field. Mirroring is off here, so rows keep their
  // order.
  PlanPainting(704, 480, 352, 240, false, false, TimePosition::TopLeft, info);
  info.timeText = TimeText({2003, 7, 5, 14, 3, 9, 52});
  const BgrImage out = RenderPainted(Gradient(704, 480), info);
  EXPECT_EQ(At(out, 5, 101, 1), 100);  // each odd line repeats the even one above
  EXPECT_EQ(At(out, 5, 100, 1), 100);
  // The box is opaque white with black glyphs inside.
  int white = 0, black = 0;
  // The box is kTimeBoxWidth by kTimeBoxHeight at the top-left corner. Channel 2 of the gradient
  // is 7, so every 0xFF or 0 value counted here comes from the box.
  for (int y = 0; y < kTimeBoxHeight; ++y)
    for (int x = 0; x < kTimeBoxWidth; ++x) {
      const uint8_t v = At(out, x, y, 2);
      white += v == 0xFF;
      black += v == 0;
    }
  EXPECT_EQ(white + black, kTimeBoxWidth * kTimeBoxHeight);
  EXPECT_GT(black, 100);
  EXPECT_EQ(At(out, kTimeBoxWidth + 1, 0, 2), 7);  // outside the box: the picture
}

}  // namespace
}  // namespace qv::control
