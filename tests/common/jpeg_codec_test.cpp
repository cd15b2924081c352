/*
 * Tests the JPEG encoder and decoder on a 64x48 gradient with three bytes per pixel. It checks a
 * round trip within a small mean error, bottom-up rows with padded strides, and failures returned
 * as results. An encoded file is also opened by the external djpeg tool when that tool is
 * installed.
 */
#include "common/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/jpeg_tables.h"

namespace qv {
namespace {

constexpr int kW = 64, kH = 48;

// Each channel changes steadily across the picture and stays in range: blue reaches 252, green
// 235, and red runs from 81 to 191.
std::vector<uint8_t> Gradient() {
  std::vector<uint8_t> px(kW * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &px[(y * kW + x) * 3];
      p[0] = static_cast<uint8_t>(x * 4);        // blue across
      p[1] = static_cast<uint8_t>(y * 5);        // green down
      p[2] = static_cast<uint8_t>(128 + x - y);  // red
    }
  return px;
}

// Takes the mean absolute difference over every byte of both pictures; `b` must be at least as
// long as `a`.
double MeanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

TEST(JpegCodec, EncodeDecodeRoundTripWithinTolerance) {
  const auto px = Gradient();
  JpegEncoder enc;
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(enc.EncodeBgr(px.data(), kW, kH, kW * 3, 95, false, jpeg));
  ASSERT_GT(jpeg.size(), 100u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  const auto img = DecodeJpegToBgr(jpeg);
  ASSERT_TRUE(img) << img.error().message;
  EXPECT_EQ(img->width, kW);
  EXPECT_EQ(img->height, kH);
  // At quality 95 the pixels may differ by less than 3 on average.
  EXPECT_LT(MeanAbsDiff(px, img->pixels), 3.0);
}

TEST(JpegCodec, BottomUpRowsAndStride) {
  const auto px = Gradient();
  JpegEncoder enc;
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(enc.EncodeBgr(px.data(), kW, kH, kW * 3, 95, false, jpeg));
  // Eight padding bytes per row make a 200-byte stride, and the padding itself is never compared.
  const std::size_t stride = kW * 3 + 8;  // padded rows, as in a bitmap
  std::vector<uint8_t> up(stride * kH), down(stride * kH);
  JpegDecoder dec;
  ASSERT_TRUE(dec.DecodeBgr(jpeg, down, stride, false));
  ASSERT_TRUE(dec.DecodeBgr(jpeg, up, stride, true));  // the same decoder, reused
  for (int y = 0; y < kH; ++y)
    EXPECT_EQ(0, std::memcmp(&down[y * stride], &up[(kH - 1 - y) * stride], kW * 3)) << y;
}

TEST(JpegCodec, ErrorsComeBackAsResults) {
  JpegDecoder dec;
  std::vector<uint8_t> out(kW * kH * 3);
  const std::vector<uint8_t> garbage(300, 0x42);
  EXPECT_FALSE(dec.DecodeBgr(garbage, out, kW * 3));
  EXPECT_FALSE(dec.ReadInfo({}));
  // A valid picture that does not fit the caller's buffer.
  const auto px = Gradient();
  JpegEncoder enc;
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(enc.EncodeBgr(px.data(), kW, kH, kW * 3, 80, false, jpeg));
  // This buffer is one row short: 9024 bytes where 9216 are needed.
  std::vector<uint8_t> small(kW * 3 * (kH - 1));
  EXPECT_FALSE(dec.DecodeBgr(jpeg, small, kW * 3));
  // A truncated picture still decodes or fails cleanly, and the decoder stays usable.
  (void)dec.DecodeBgr(std::span<const uint8_t>(jpeg).first(jpeg.size() / 2), out, kW * 3);
  EXPECT_TRUE(dec.DecodeBgr(jpeg, out, kW * 3));
  // A zero width is refused.
  EXPECT_FALSE(enc.EncodeBgr(px.data(), 0, kH, kW * 3, 80, false, jpeg));
}

TEST(JpegCodec, OutputOpensInDjpeg) {
  if (std::system("command -v djpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "djpeg not installed";
  const auto px = Gradient();
  JpegEncoder enc;
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(enc.EncodeBgr(px.data(), kW, kH, kW * 3, 75, false, jpeg));
  // A folder per process id keeps parallel test runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("jpeg_codec_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "out.jpg";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  const std::string cmd = "djpeg -ppm " + file.string() + " > " + (dir / "out.ppm").string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  // The PPM holds its 13-byte header plus 64 x 48 x 3 = 9216 pixel bytes, 9229 in all.
  EXPECT_EQ(std::filesystem::file_size(dir / "out.ppm"), std::string("P6\n64 48\n255\n").size() + kW * kH * 3);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
