// The motion detector on real decoded pictures: a still scene, a moving object inside and outside
// the watched area, the check interval and the supported sizes.
#include <gtest/gtest.h>

#include "common/jpeg_codec.h"
#include "mirado/record/motion_det.h"

namespace qv::record {
namespace {

// A 352 x 240 scene with a textured background and a dark 40 x 40 square at (x, y), encoded as
// JPEG and decoded again.
BgrImage Scene(int x, int y, int width = 352, int height = 240) {
  std::vector<uint8_t> bgr(static_cast<std::size_t>(width * height * 3));
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const bool square = x >= 0 && c >= x && c < x + 40 && r >= y && r < y + 40;
      const auto v = static_cast<uint8_t>(square ? 20 : 150 + ((r / 8 + c / 8) % 2) * 40);
      for (int k = 0; k < 3; ++k) bgr[static_cast<std::size_t>((r * width + c) * 3 + k)] = v;
    }
  std::vector<uint8_t> jpeg;
  JpegEncoder enc;
  EXPECT_TRUE(enc.EncodeBgr(bgr.data(), width, height, static_cast<std::size_t>(width) * 3, 75, false, jpeg).ok());
  return DecodeJpegToBgr(jpeg).value();
}

MotionResult Check(CMotionDet& d, const BgrImage& img, int second) {
  return d.Check(img.pixels, img.width, img.height, static_cast<std::size_t>(img.width) * 3, false,
                 CaptureTime{2026, 12, 12, 10, 0, static_cast<uint8_t>(second), 0});
}

TEST(MotionDet, FindsAMovingObjectInItsAreaOnly) {
  struct Case {
    const char* what;
    MotionArea area;
    int fromX, toX;  // the square's position in the two pictures (-1: none)
    MotionResult result;
  };
  const Case cases[] = {
      {"still scene", {0, 0, 100, 100}, 100, 100, MotionResult::kStill},
      {"object moves in the area", {0, 0, 100, 100}, 100, 180, MotionResult::kMotion},
      {"object appears", {0, 0, 100, 100}, -1, 150, MotionResult::kMotion},
      {"object moves outside the area (right half watched)", {50, 0, 100, 100}, 10, 60, MotionResult::kStill},
      {"object moves into the right half", {50, 0, 100, 100}, 150, 250, MotionResult::kMotion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMotionDet d;
    ASSERT_TRUE(d.SetSettings({50, 0, {c.area}}));
    EXPECT_EQ(Check(d, Scene(c.fromX, 100), 0), MotionResult::kStill);  // the first picture is the reference
    EXPECT_EQ(Check(d, Scene(c.toX, 100), 1), c.result);
  }
}

TEST(MotionDet, ChecksOnlyAfterItsIntervalAndOnlySupportedSizes) {
  CMotionDet d;
  ASSERT_TRUE(d.SetSettings({50, 2, {{0, 0, 100, 100}}}));
  EXPECT_EQ(Check(d, Scene(10, 100), 0), MotionResult::kStill);
  EXPECT_EQ(Check(d, Scene(200, 100), 1), MotionResult::kNotChecked);  // 1 s < 2 s
  EXPECT_EQ(Check(d, Scene(200, 100), 2), MotionResult::kMotion);
  CMotionDet odd;
  ASSERT_TRUE(odd.SetSettings({50, 0, {{0, 0, 100, 100}}}));
  EXPECT_EQ(Check(odd, Scene(10, 10, 200, 120), 0), MotionResult::kNotChecked);
  // Areas outside 0 to 100 are refused, the settings stay.
  EXPECT_FALSE(d.SetSettings({50, 0, {{0, 0, 101, 100}}}));
  EXPECT_EQ(d.settings().interval, 2);
}

}  // namespace
}  // namespace qv::record
