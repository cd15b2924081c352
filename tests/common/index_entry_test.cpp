/*
 * Tests the 20-byte little-endian index entry, built either directly or from a frame header, and
 * the 24-byte play item whose first 16 bytes repeat those of an index entry.
 */
#include "common/index_entry.h"

#include <gtest/gtest.h>

#include "common/byte_order.h"

namespace qv {
namespace {

TEST(IndexEntry, LayoutIsLittleEndianFieldByField) {
  IndexEntry e;
  e.serverIndex = 0x0102;
  e.camera = 3;
  e.writeTime = 0x64000001;
  e.events = {0x05, 0, 0, 0x21, 9, 9, 9, 9};
  e.offset = 0x00ABCDEF;
  const auto b = EncodeIndexEntry(e);
  // Server index and camera take two bytes each, the write time four, the events eight bytes as
  // given, and the offset four.
  const IndexEntryBytes expected{0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x64, 0x05, 0,
                                 0,    0x21, 9,    9,    9,    9,    0xEF, 0xCD, 0xAB, 0x00};
  EXPECT_EQ(b, expected);
  EXPECT_EQ(DecodeIndexEntry(b.data()), e);
  // Nineteen bytes, or twenty bytes read from offset 1, leave no room for a whole entry.
  EXPECT_FALSE(DecodeIndexEntry(std::span<const uint8_t>(b).first(19), 0));
  EXPECT_FALSE(DecodeIndexEntry(std::span<const uint8_t>(b), 1));
}

TEST(IndexEntry, MadeFromAFrameHeader) {
  FrameHeader h;
  h.serverIndex = 4;
  h.camera = 2;
  h.inputs = 0x03;
  h.motion = 0x10;
  h.carried44 = {1, 2, 3, 4};
  const auto bytes = EncodeFrameHeader(h);
  const auto e = MakeIndexEntry(FrameHeaderView(bytes.data()), 1700000000u, 4096);
  EXPECT_EQ(e.serverIndex, 4);
  EXPECT_EQ(e.camera, 2);
  EXPECT_EQ(e.writeTime, 1700000000u);
  // The events are the inputs byte, two zero bytes, the motion byte, and then the four carried44
  // bytes.
  EXPECT_EQ(e.events, (std::array<uint8_t, 8>{0x03, 0, 0, 0x10, 1, 2, 3, 4}));
  EXPECT_EQ(e.offset, 4096u);
  EXPECT_EQ(EncodeIndexEntry(e)[3], kMediaJpeg);  // camera's high byte reads as media type 0
}

TEST(PlayItem, RoundTripAndSignedFields) {
  // The negative key, time and carried12 must survive the round trip.
  PlayItem i{-2, 6, kMediaEvent, -5, 0xFFFF0001u, -7, 0x03000012u, 123456};
  const auto b = EncodePlayItem(i);
  EXPECT_EQ(b.size(), 24u);
  EXPECT_EQ(LoadU32LE(b.data() + 16), 0x03000012u);
  EXPECT_EQ(DecodePlayItem(b.data()), i);
  EXPECT_FALSE(DecodePlayItem(std::span<const uint8_t>(b), 1));
}

TEST(PlayItem, TakesTheFirst16BytesOfAnIndexEntry) {
  IndexEntry e;
  e.serverIndex = 9;
  e.camera = 5;
  e.writeTime = 1000;
  e.events = {1, 2, 3, 4, 5, 6, 7, 8};
  e.offset = 777;
  const auto raw = EncodeIndexEntry(e);
  const PlayItem i = PlayItemFromIndex(raw.data(), 0x02000007u);
  EXPECT_EQ(i.key, 9);
  EXPECT_EQ(i.camera, 5);
  EXPECT_EQ(i.mediaType, 0);
  EXPECT_EQ(i.time, 1000);
  // Index bytes 8 to 11 (events 1 to 4) read as one little-endian word, 0x04030201, and bytes 12
  // to 15 give carried12, 0x08070605.
  EXPECT_EQ(i.events, 0x04030201u);
  EXPECT_EQ(i.carried12, 0x08070605);
  EXPECT_EQ(i.fileId, 0x02000007u);
  EXPECT_EQ(i.offset, 777);
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 16, EncodePlayItem(i).begin()));
}

}  // namespace
}  // namespace qv
