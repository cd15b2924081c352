/*
 * Tests the frame record codec. It writes the 60-byte fixed header and reads it back by value and
 * through a view, checks capture times, and parses whole records into header, optional 8-byte
 * extension, 24-byte name blocks and JPEG bytes. MakeRecord builds records with consistent lengths
 * so each test can vary one part, and the refusal tests break those lengths on purpose. Malformed
 * input must come back as a failed result, never as an endless walk over the blocks.
 */
#include "common/frame_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/byte_order.h"

namespace qv {
namespace {

// Every field gets a distinct value, so a field read from the wrong offset shows up in the round
// trip.
FrameHeader SampleHeader() {
  FrameHeader h;
  h.headerLength = 56;
  h.carried15 = {1, 2, 3, 4};
  h.zeroByte = 9;
  h.carried20 = {5, 6, 7, 8};
  h.deviceCode = 0x1234;
  h.carried26 = {0xAA, 0xBB};
  h.serverIndex = 17;
  h.camera = 6;
  h.time = CaptureTime{2026, 12, 31, 23, 59, 58, 99};
  h.inputs = 0x05;
  h.carried41 = {0x11, 0x22};
  h.motion = 0x21;
  h.carried44 = {9, 8, 7, 6};
  h.totalLength = 1000;
  h.carried52 = {1, 1, 2, 3, 5, 8};
  h.flags = 0x0100;
  return h;
}

// A record: header, optional extension, name blocks, then `jpeg` filler bytes.
std::vector<uint8_t> MakeRecord(bool extension, const std::vector<std::array<uint8_t, 24>>& blocks,
                                std::size_t jpeg = 40) {
  FrameHeader h = SampleHeader();
  // The header length counts from byte 4 of the record. With the extension and two blocks it is 56
  // + 8 + 48 = 112, and the total length is 4 + 112 + 40 = 156.
  const std::size_t headerBytes = 56 + (extension ? 8 : 0) + 24 * blocks.size();
  h.headerLength = static_cast<uint16_t>(headerBytes);
  h.totalLength = static_cast<uint32_t>(4 + headerBytes + jpeg);
  h.flags = extension ? frame_flags::kExtension : 0;
  const auto fixed = EncodeFrameHeader(h);
  std::vector<uint8_t> r(fixed.begin(), fixed.end());
  if (extension) r.insert(r.end(), {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7});
  for (const auto& b : blocks) r.insert(r.end(), b.begin(), b.end());
  // Pads the record with 0x5A up to the declared total length; these bytes form the JPEG part.
  r.resize(h.totalLength, 0x5A);
  return r;
}

TEST(FrameHeader, EncodeDecodeRoundTripKeepsEveryByte) {
  const FrameHeader h = SampleHeader();
  const auto bytes = EncodeFrameHeader(h);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  // Spot checks of the byte layout: the camera is big-endian at 30, the total length big-endian at
  // 48, the motion byte at 43 and the signature text at 6.
  EXPECT_EQ(LoadU16BE(&bytes[30]), 6);
  EXPECT_EQ(LoadU32BE(&bytes[48]), 1000u);
  EXPECT_EQ(bytes[43], 0x21);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[6]), 9), "QuvaSCOPE");
  const auto back = DecodeFrameHeader(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, h);
  // Encoding the decoded header must give back the same bytes, carried fields included.
  EXPECT_EQ(EncodeFrameHeader(*back), bytes);
}

TEST(FrameHeader, ViewReadsTheSameFields) {
  const auto bytes = EncodeFrameHeader(SampleHeader());
  const auto v = FrameHeaderView::Of(bytes);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Camera(), 6);
  EXPECT_EQ(v->ServerIndex(), 17);
  EXPECT_EQ(v->DeviceCode(), 0x1234);
  EXPECT_EQ(v->Capture(), (CaptureTime{2026, 12, 31, 23, 59, 58, 99}));
  EXPECT_TRUE(v->Capture().IsValid());
  EXPECT_TRUE(v->HasSignature());
  EXPECT_EQ(v->TableMode(), 0);
  // With one byte less than the fixed part, both the view and the decoder refuse.
  EXPECT_FALSE(FrameHeaderView::Of(std::span<const uint8_t>(bytes).first(59)));
  EXPECT_FALSE(DecodeFrameHeader(std::span<const uint8_t>(bytes).first(59)));
}

TEST(FrameHeader, CaptureTimeValidity) {
  // 2024 is a leap year and 2023 is not, and beyond that month 13, hour 24 and a last field of 100
  // are all out of range.
  EXPECT_TRUE((CaptureTime{2024, 2, 29, 0, 0, 0, 0}).IsValid());
  EXPECT_FALSE((CaptureTime{2023, 2, 29, 0, 0, 0, 0}).IsValid());
  EXPECT_FALSE((CaptureTime{2023, 13, 1, 0, 0, 0, 0}).IsValid());
  EXPECT_FALSE((CaptureTime{2023, 1, 1, 24, 0, 0, 0}).IsValid());
  EXPECT_FALSE((CaptureTime{2023, 1, 1, 0, 0, 0, 100}).IsValid());
}

TEST(FrameRecord, NameBlockWalks) {
  struct Case {
    const char* name;
    bool extension;
    std::vector<std::array<uint8_t, 24>> blocks;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"bare", false, {}, {}},
      {"extension only", true, {}, {}},
      {"both blocks", false,
       {MakeNameBlock(kServerNameBlock, "Lobby server"), MakeNameBlock(kCameraNameBlock, "Door")},
       {"Lobby server", "Door"}},
      {"extension and blocks", true,
       {MakeNameBlock(kServerNameBlock, ""), MakeNameBlock(kCameraNameBlock, "Yard")},
       {"", "Yard"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rec = MakeRecord(c.extension, c.blocks);
    const auto layout = ParseFrameRecord(rec);
    ASSERT_TRUE(layout) << layout.error().message;
    // Blocks start right after the 60-byte fixed part, or 8 bytes later with the extension, and
    // the JPEG data starts right after the last block.
    EXPECT_EQ(layout->blocksBegin, c.extension ? 68u : 60u);
    EXPECT_EQ(layout->jpegBegin, layout->blocksBegin + 24 * c.blocks.size());
    std::vector<std::string> texts;
    // The callback sees the blocks in record order, the empty server name included.
    ASSERT_TRUE(ForEachNameBlock(rec, *layout, [&](const NameBlock& b) { texts.emplace_back(b.text); }));
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(FrameRecord, LongNamesAreCutTo21Characters) {
  const auto block = MakeNameBlock(kCameraNameBlock, "abcdefghijklmnopqrstuvwxyz");
  // The block's length byte holds the full 24, and its last byte stays zero even after a 26-letter
  // name.
  EXPECT_EQ(block[1], 24);
  EXPECT_EQ(block[23], 0);
  const auto rec = MakeRecord(false, {block});
  // Only the first 21 letters come back, and a kind with no block gives nullopt.
  EXPECT_EQ(FindNameBlock(rec, kCameraNameBlock), "abcdefghijklmnopqrstu");
  EXPECT_EQ(FindNameBlock(rec, kServerNameBlock), std::nullopt);
}

TEST(FrameRecord, MalformedBlocksAreErrorsNotLoops) {
  auto block = MakeNameBlock(kServerNameBlock, "x");
  // Every length the block cannot have, from 0 up to far beyond its 24 bytes, must end the walk
  // with failure before the callback runs even once.
  for (uint8_t badLength : {uint8_t{0}, uint8_t{1}, uint8_t{25}, uint8_t{200}}) {
    SCOPED_TRACE(static_cast<int>(badLength));
    block[1] = badLength;
    const auto rec = MakeRecord(false, {block});
    const auto layout = ParseFrameRecord(rec);
    ASSERT_TRUE(layout);
    int visits = 0;
    EXPECT_FALSE(ForEachNameBlock(rec, *layout, [&](const NameBlock&) { ++visits; }));
    EXPECT_EQ(visits, 0);
  }
}

TEST(FrameRecord, InconsistentLengthsAreRefused) {
  struct Case {
    const char* name;
    uint16_t headerLength;
    uint32_t totalLength;
    uint16_t flags;
    std::size_t size;
  };
  // Worked cases: a header length of 80 puts the header's end at 84, past a total of 70; a header
  // length of 400 ends at 404 in a 300-byte record.
  const Case cases[] = {
      {"shorter than the fixed part", 56, 59, 0, 59},
      {"header length below 56", 55, 200, 0, 200},
      {"extension flagged but no room", 56, 200, frame_flags::kExtension, 200},
      {"total ends inside the header", 80, 70, 0, 200},
      {"total beyond the bytes present", 56, 201, 0, 200},
      {"header beyond the bytes present", 400, 300, 0, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameHeader h = SampleHeader();
    h.headerLength = c.headerLength;
    h.totalLength = c.totalLength;
    h.flags = c.flags;
    const auto fixed = EncodeFrameHeader(h);
    std::vector<uint8_t> rec(fixed.begin(), fixed.end());
    // The resize cuts the record to `size` or zero-pads it up to `size`.
    rec.resize(c.size);
    EXPECT_FALSE(ParseFrameRecord(rec));
  }
}

}  // namespace
}  // namespace qv
