// Snapshots: the default name, the stored record unchanged, and pictures encoded again (time
// overlay, processed for display) that djpeg reads, with the stored header kept and the total
// length equal to the file's size; the overlay's text drawn as the view shows it.
#include "player/export/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/byte_order.h"
#include "common/frame_record.h"
#include "export_test_support.h"
#include "player/export/time_overlay.h"
#include "player/playback/quva_image.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;

constexpr int kW = 176, kH = 144;

std::vector<uint8_t> Record(CaptureTime time, uint16_t camera = 3) {
  testing::FrameSpec spec;
  spec.width = kW;
  spec.height = kH;
  spec.time = time;
  spec.camera = camera;
  return testing::MakeFrameRecord(spec, testing::TexturedPicture(kW, kH, 1));
}

// The same record with one more byte in its header: an odd header length.
std::vector<uint8_t> WithOddHeader(std::vector<uint8_t> r) {
  const uint16_t length = LoadU16BE(r.data() + 4);
  r.insert(r.begin() + 4 + length, 0x00);
  SetHeaderLength(r.data(), static_cast<uint16_t>(length + 1));
  SetTotalLength(r.data(), static_cast<uint32_t>(r.size()));
  return r;
}

void Load(CQuvaImage& image, const std::vector<uint8_t>& record) {
  std::copy(record.begin(), record.end(), image.ReadBuffer().begin());
  image.SetNext(true, static_cast<int>(record.size()), 0);
  image.Swap();
  ASSERT_TRUE(image.Decode());
}

// djpeg decodes the file; the stored header is kept; the total length is the file size.
void ExpectSnapshotFile(const std::vector<uint8_t>& file, const std::vector<uint8_t>& record, const fs::path& where) {
  ASSERT_TRUE(WriteSnapshotFile(where.string(), file));
  const testing::Rgb picture = testing::DjpegPicture(where);
  EXPECT_EQ(picture.width, kW);
  EXPECT_EQ(picture.height, kH);
  EXPECT_EQ(LoadU32BE(file.data() + frame_offset::kTotalLength), file.size());
  const uint16_t length = LoadU16BE(file.data() + 4);
  EXPECT_EQ(length % 2, 0);
  EXPECT_EQ(std::memcmp(file.data() + 6, record.data() + 6, frame_offset::kTotalLength - 6), 0);  // time, camera ...
  EXPECT_EQ(FindNameBlock(file, kCameraNameBlock), "Door");
}

TEST(SnapshotTest, DefaultNameFromTheHeader) {
  EXPECT_EQ(SnapshotName(Record({2004, 8, 31, 12, 5, 9, 47}, 3)), "20040831 12h05m09s470[CAM3]");
  EXPECT_EQ(SnapshotName({}), "");
}

TEST(SnapshotTest, AFrameShownAsStoredIsTheStoredRecord) {
  const auto record = Record({2024, 5, 6, 7, 8, 9, 10});
  const auto built = BuildSnapshot(record, nullptr, false);
  ASSERT_TRUE(built);
  EXPECT_EQ(*built, record);
  CQuvaImage image(nullptr);
  Load(image, record);
  const auto shot = SnapshotOf(image, false);
  ASSERT_TRUE(shot);
  EXPECT_EQ(*shot, record);
}

TEST(SnapshotTest, PicturesEncodedAgainKeepTheHeaderAndTheirLength) {
  testing::TempDir dir;
  const auto july = Record({2024, 7, 5, 14, 3, 9, 52});
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    bool flip;
    bool overlay;
  };
  const Case cases[] = {{"overlay", july, false, true},
                        {"odd header", WithOddHeader(july), false, true},
                        {"flipped", july, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQuvaImage image(nullptr);
    if (c.flip) image.ToggleFlip();
    Load(image, c.record);
    const auto shot = SnapshotOf(image, c.overlay);
    ASSERT_TRUE(shot) << shot.error().message;
    EXPECT_NE(*shot, c.record);
    ExpectSnapshotFile(*shot, c.record, dir / (std::string(c.name) + ".jpg"));
  }
}

// The overlay carries the frame's time as the view writes it: July is "JUL".
TEST(SnapshotTest, TheOverlayShowsTheTimeTextWithJulInCapitals) {
  testing::TempDir dir;
  const auto july = Record({2024, 7, 5, 14, 3, 9, 52});
  const auto shot = BuildSnapshot(july, nullptr, true);
  ASSERT_TRUE(shot);
  ASSERT_TRUE(WriteSnapshotFile((dir / "s.jpg").string(), *shot));
  const testing::Rgb got = testing::DjpegPicture(dir / "s.jpg");
  ASSERT_EQ(got.width, kW);
  // How far the snapshot's cells `first` to `last` are from `text` drawn on its own.
  const auto cellError = [&](std::string_view text, int first, int last) {
    std::vector<uint8_t> drawn(static_cast<std::size_t>(kW) * kH * 3, 0);
    DrawTimeOverlay(drawn.data(), kW, kH, kW * 3, text);
    double sum = 0;
    for (int y = 0; y < kOverlayBoxHeight; ++y)
      for (int x = 1 + first * kOverlayCellWidth; x < 1 + (last + 1) * kOverlayCellWidth; ++x)
        for (int k = 0; k < 3; ++k) {
          const std::size_t at = (static_cast<std::size_t>(y) * kW + x) * 3;
          sum += std::abs(int(drawn[at + k]) - int(got.pixels[at + 2 - k]));  // BGR against RGB
        }
    return sum;
  };
  EXPECT_LT(cellError("JUL 05,2024 14:03:09.52", 1, 2), cellError("Jul 05,2024 14:03:09.52", 1, 2) * 0.6);
  EXPECT_LT(cellError("JUL 05,2024 14:03:09.52", 19, 19), cellError("JUL 05,2024 14:03:08.52", 19, 19) * 0.6);
}

TEST(SnapshotTest, TheFirstFrameAtOrAfterATime) {
  testing::TempDir dir;
  testing::TestRecording rec(dir / "rec");
  std::vector<std::vector<uint8_t>> records;
  for (int i = 0; i < 4; ++i) records.push_back(rec.AddFrame(32, 24, 1000 + 10 * i, 0, i));
  struct Case {
    int64_t time;
    int frame;  // -1: none
  };
  for (const Case& c : {Case{0, 0}, Case{1010, 1}, Case{1011, 2}, Case{1030, 3}, Case{1031, -1}}) {
    const auto got = FirstFrameFrom(rec.Source(), c.time);
    ASSERT_EQ(got.ok(), c.frame >= 0) << c.time;
    if (got) {
      EXPECT_EQ(*got, records[static_cast<std::size_t>(c.frame)]) << c.time;
    }
  }
}

TEST(SnapshotTest, AFileThatCannotBeWrittenSaysWhy) {
  testing::TempDir dir;
  const auto r = WriteSnapshotFile((dir / "no" / "x.jpg").string(), std::vector<uint8_t>{1, 2});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace qv::player
