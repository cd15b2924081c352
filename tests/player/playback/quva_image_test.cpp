// The image object on real frame records: size corrections, orientation, zoom limits, frame
// spacing and the texts of the status bar and the overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "player/playback/frame_text.h"
#include "player/playback/quva_image.h"
#include "player/test_recordings.h"

namespace qv::player {
namespace {

using testing::FrameSpec;

class QuvaImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ModelEntry two;
    two.code = 0x03;
    two.inputs = 2;
    ModelEntry wide;
    wide.code = 0x1103;
    wide.inputs = 5;
    models_.entries = {two, wide};
  }
  // Puts `record` into the image as the next frame and makes it current.
  void Show(CQuvaImage& image, const std::vector<uint8_t>& record, int64_t listTime = -1) {
    std::memcpy(image.ReadBuffer().data(), record.data(), record.size());
    image.SetNext(true, static_cast<int>(record.size()), listTime);
    image.Swap();
  }
  ModelTable models_;
};

TEST_F(QuvaImageTest, SizeCorrectionsOfTheRecordersFormats) {
  struct Case {
    int width, height, shownWidth, shownHeight;
  } const cases[] = {{352, 144, 176, 144}, {352, 112, 176, 112}, {704, 288, 704, 576},
                     {704, 240, 704, 480}, {320, 240, 320, 240}, {704, 576, 704, 576}};
  for (const Case& c : cases) {
    CQuvaImage image(&models_);
    FrameSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    Show(image, testing::MakeFrameRecord(spec));
    ASSERT_TRUE(image.Decode()) << c.width << "x" << c.height;
    const auto shown = image.Snapshot(true);
    EXPECT_EQ(shown.shownWidth, c.shownWidth) << c.width << "x" << c.height;
    EXPECT_EQ(shown.shownHeight, c.shownHeight) << c.width << "x" << c.height;
    EXPECT_EQ(shown.pixels.size(), static_cast<std::size_t>(c.shownWidth * c.shownHeight * 3));
  }
}

TEST_F(QuvaImageTest, FieldRowsAreDoubledAndMirrorAndFlipTurnThePicture) {
  // 704 x 288: top half dark, bottom half bright; left quarter dark, the rest bright.
  FrameSpec spec;
  spec.width = 704;
  spec.height = 288;
  std::vector<uint8_t> bgr(704 * 288 * 3);
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 704; ++x)
      std::memset(&bgr[static_cast<std::size_t>((y * 704 + x) * 3)], (y < 144 || x < 176) ? 10 : 240, 3);
  const auto record = testing::MakeFrameRecord(spec, bgr);
  const auto pixel = [](const CQuvaImage::Shown& s, int x, int y) {
    return s.pixels[static_cast<std::size_t>((y * s.width + x) * 3)];
  };
  CQuvaImage image(&models_);
  Show(image, record);
  ASSERT_TRUE(image.Decode());
  auto s = image.Snapshot(true);
  ASSERT_EQ(s.height, 576);
  EXPECT_EQ(0, std::memcmp(&s.pixels[0], &s.pixels[704 * 3], 704 * 3));  // row 0 shown twice
  EXPECT_LT(pixel(s, 600, 20), 60);
  EXPECT_GT(pixel(s, 600, 560), 200);
  EXPECT_LT(pixel(s, 20, 560), 60);

  image.ToggleMirror();
  image.ToggleFlip();
  ASSERT_TRUE(image.Decode());
  s = image.Snapshot(true);
  // Flipped, the bright lower part is on top; mirrored, its dark quarter is on the right.
  EXPECT_GT(pixel(s, 100, 20), 200);
  EXPECT_LT(pixel(s, 650, 20), 60);
  EXPECT_LT(pixel(s, 100, 560), 60);
}

TEST_F(QuvaImageTest, SpacingAcrossASecondBoundaryAndAfterReset) {
  CQuvaImage image(&models_);
  FrameSpec a;
  a.time = {2024, 5, 6, 10, 0, 0, 95};
  FrameSpec b = a;
  b.time = {2024, 5, 6, 10, 0, 1, 5};
  std::memcpy(image.ReadBuffer().data(), testing::MakeFrameRecord(a).data(), testing::MakeFrameRecord(a).size());
  image.SetNext(true, static_cast<int>(testing::MakeFrameRecord(a).size()), -1);
  EXPECT_EQ(image.Spacing(), 0);  // nothing current yet
  image.Swap();
  const auto rb = testing::MakeFrameRecord(b);
  std::memcpy(image.ReadBuffer().data(), rb.data(), rb.size());
  image.SetNext(true, static_cast<int>(rb.size()), -1);
  EXPECT_EQ(image.Spacing(), 100);
  image.Swap();
  // Backwards (the earlier frame read next) gives the same absolute spacing.
  const auto ra = testing::MakeFrameRecord(a);
  std::memcpy(image.ReadBuffer().data(), ra.data(), ra.size());
  image.SetNext(true, static_cast<int>(ra.size()), -1);
  EXPECT_EQ(image.Spacing(), 100);
  // A missing frame keeps the times: no spacing for it.
  image.Swap();
  image.SetNext(false, 0, -1);
  EXPECT_EQ(image.Spacing(), 0);
  image.Reset();
  image.SetNext(true, static_cast<int>(ra.size()), -1);
  EXPECT_EQ(image.Spacing(), 0);
}

TEST_F(QuvaImageTest, ZoomStepsAndRefusals) {
  CQuvaImage image(&models_);
  FrameSpec spec;
  spec.width = 320;
  spec.height = 240;
  Show(image, testing::MakeFrameRecord(spec));
  ASSERT_TRUE(image.Decode());
  EXPECT_EQ(image.ZoomText(), "100%");
  EXPECT_FALSE(image.ZoomReset());  // already the default
  for (int i = kZoomDefault; i < kZoomCount - 1; ++i) EXPECT_TRUE(image.ZoomIn());
  EXPECT_FALSE(image.ZoomIn());  // no factor after 50.0
  EXPECT_EQ(image.Snapshot(false).shownWidth, 16000);
  EXPECT_EQ(image.ZoomText(), "5000%");
  EXPECT_TRUE(image.ZoomReset());
  const auto s = image.Snapshot(false);
  EXPECT_EQ(s.shownWidth, 320);
  EXPECT_EQ(s.previousShownWidth, 16000);  // the view erases what the smaller picture leaves
  while (image.ZoomOut()) {
  }
  EXPECT_EQ(image.ZoomIndex(), 0);
  // A shown size must stay below 2147483647.
  EXPECT_TRUE(ZoomFits(40000000, 100, 50.0));
  EXPECT_FALSE(ZoomFits(50000000, 100, 50.0));
  EXPECT_FALSE(ZoomFits(100, 71582789, 30.0));
}

TEST_F(QuvaImageTest, InformationLineOverlayAndEventText) {
  CQuvaImage image(&models_);
  FrameSpec spec;
  spec.device = 0x0103;  // looked up as 0x03: two inputs
  spec.motion = 0x05;
  spec.inputs = 0x02;
  spec.time = {2024, 7, 6, 7, 8, 9, 10};
  Show(image, testing::MakeFrameRecord(spec), 1720249689);  // 2024-07-06 07:08:09 UTC
  ASSERT_TRUE(image.Decode());
  EXPECT_EQ(image.GetImageInfo(), "Lobby  Door  JUL 06,2024 07:08:09  M1M3 Di1cDi2o");
  EXPECT_EQ(image.TimeOverlay(), "JUL 06,2024 07:08:09.100");

  spec.device = 0x1103;  // all 16 bits: five inputs
  Show(image, testing::MakeFrameRecord(spec), -1);
  ASSERT_TRUE(image.Decode());
  EXPECT_EQ(image.GetImageInfo(), "Lobby  Door  M1M3 Di1cDi2oDi3cDi4cDi5c");

  spec.device = 0x0077;  // unknown model: no inputs listed
  spec.motion = 0;
  Show(image, testing::MakeFrameRecord(spec), -1);
  ASSERT_TRUE(image.Decode());
  EXPECT_EQ(image.GetImageInfo(), "Lobby  Door   ");

  // A missing frame: no image, no texts; the view paints "Image Not Found".
  image.SetNext(false, 0, 5);
  image.Swap();
  EXPECT_FALSE(image.Decode());
  EXPECT_EQ(image.GetImageInfo(), "");
  EXPECT_FALSE(image.Snapshot(false).framePresent);
}

TEST_F(QuvaImageTest, DamagedRecordsGiveNoImageAndNoOverread) {
  FrameSpec spec;
  auto record = testing::MakeFrameRecord(spec);
  CQuvaImage image(&models_);
  // A name entry whose length runs past the header, and a header length past the record.
  auto bad = record;
  bad[61] = 200;
  Show(image, bad, -1);
  image.Decode();
  EXPECT_EQ(image.GetImageInfo(), "     ");  // the walk stops at the bad entry: no names
  bad = record;
  bad[6] = 'X';  // signature
  Show(image, bad, -1);
  EXPECT_TRUE(image.Decode());
  EXPECT_EQ(image.GetImageInfo(), "");
  bad = std::vector<uint8_t>(record.begin(), record.begin() + 300);  // cut inside the scan
  Show(image, bad, -1);
  image.Decode();  // libjpeg may or may not make a picture of it; it must not crash
  EXPECT_EQ(TimeOverlayText(std::span(record).first(59)), "");
}

TEST(PlacePictureTest, CentredOrFitted) {
  const PaintRect centred = PlacePicture(320, 240, 640, 480, false);
  EXPECT_EQ((std::array{centred.x, centred.y, centred.width, centred.height}), (std::array{160, 120, 320, 240}));
  const PaintRect fitted = PlacePicture(320, 240, 640, 480, true);  // 480 / 320
  EXPECT_EQ((std::array{fitted.x, fitted.y, fitted.width, fitted.height}), (std::array{80, 60, 480, 360}));
}

}  // namespace
}  // namespace qv::player
