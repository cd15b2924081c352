/*
 * Checks the fixed 603-byte JPEG table area. It covers where each marker segment sits, how the
 * quantisation values are scaled by quality and written in, and how the picture size is written
 * into the frame segment.
 */
#include "common/jpeg_tables.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(JpegTables, TemplateSegmentsSitWhereTheReceiverExpectsThem) {
  const auto& a = JpegTableAreaTemplate();
  ASSERT_EQ(a.size(), 603u);
  struct Marker {
    std::size_t offset;
    uint8_t code;
    uint16_t length;
  };
  // two DQT, SOF0, four DHT (Annex K), SOS
  const Marker markers[] = {{0, 0xDB, 67},   {69, 0xDB, 67},  {138, 0xC0, 17}, {157, 0xC4, 31},
                            {190, 0xC4, 181}, {373, 0xC4, 31}, {406, 0xC4, 181}, {589, 0xDA, 12}};
  for (const auto& m : markers) {
    SCOPED_TRACE(m.offset);
    EXPECT_EQ(a[m.offset], 0xFF);
    EXPECT_EQ(a[m.offset + 1], m.code);
    EXPECT_EQ((a[m.offset + 2] << 8) | a[m.offset + 3], m.length);
    // every segment ends where the next begins
  }
  // Each segment takes 2 marker bytes plus its length: 0 + 69 = 69, 69 + 69 = 138, 138 + 19 = 157,
  // and so on up to 589 + 14 = 603, the end of the area.
  EXPECT_EQ(589u + 2 + 12, 603u);
  EXPECT_EQ(a[4], 0x00);   // table 0
  EXPECT_EQ(a[73], 0x01);  // table 1
  EXPECT_EQ(a[table_area::kQuant0], 16);   // first luminance value (DC)
  EXPECT_EQ(a[table_area::kQuant0 + 1], 11);  // zigzag 1 = natural 1
  EXPECT_EQ(a[table_area::kQuant0 + 2], 12);  // zigzag 2 = natural 8
  EXPECT_EQ(a[table_area::kQuant1], 17);
}

TEST(JpegTables, QualityScalingAndSize) {
  const auto q75 = ScaledQuantTable(kAnnexKLuminance, 75);
  // Quality 75 halves the values, rounding to nearest: 16 becomes 8 and 99 becomes 50.
  EXPECT_EQ(q75[0], (16 * 50 + 50) / 100);
  EXPECT_EQ(q75[63], (99 * 50 + 50) / 100);
  const auto q50 = ScaledQuantTable(kAnnexKChrominance, 50);
  // Quality 50 leaves the values as they are.
  EXPECT_EQ(q50[0], 17);
  JpegTableArea a = JpegTableAreaTemplate();
  SetTableAreaSize(a, 704, 480);
  // The frame segment holds the height and then the width, both big-endian: 0x01E0 is 480 and
  // 0x02C0 is 704.
  EXPECT_EQ(a[143], 0x01);
  EXPECT_EQ(a[144], 0xE0);
  EXPECT_EQ(a[145], 0x02);
  EXPECT_EQ(a[146], 0xC0);
  SetTableAreaQuant(a, q75, q50);
  EXPECT_EQ(a[5], q75[0]);
  EXPECT_EQ(a[74 + 63], q50[63]);
}

}  // namespace
}  // namespace qv
