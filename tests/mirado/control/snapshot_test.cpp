/*
 * Tests snapshot saving. SnapshotFileName builds the file name from the capture time and camera
 * number. CompleteSnapshotFile rewrites a saved file into a frame record that carries both the
 * server and camera name blocks, using the received record for the header. Record builds that
 * received record from a fixed header, optional name blocks and a JPEG without its first two
 * bytes. Each test writes it, or a plain JFIF file, to disk, completes the file, and parses the
 * result back.
 */
#include "mirado/control/snapshot.h"

#include <gtest/gtest.h>

#include "common/jpeg_codec.h"
#include "common/platform/atomic_file.h"
#include "net_test_support.h"

namespace qv::control {
namespace {

// A received record: the 60-byte header (with the given flags) in front of a real JPEG.
std::vector<uint8_t> Record(uint16_t flags, std::string_view serverBlock = {}) {
  BgrImage img{16, 8, std::vector<uint8_t>(16 * 8 * 3, 0x80)};
  std::vector<uint8_t> jpeg;
  JpegEncoder encoder;
  // 48 is the row stride in bytes, 16 pixels times 3.
  EXPECT_TRUE(encoder.EncodeBgr(img.pixels.data(), 16, 8, 48, 80, false, jpeg));
  FrameHeader h;
  h.camera = 3;
  h.time = {2003, 7, 5, 14, 3, 9, 52};
  h.flags = flags;
  std::vector<uint8_t> blocks;
  if (!serverBlock.empty()) {
    const auto b = MakeNameBlock(kServerNameBlock, serverBlock);
    blocks.assign(b.begin(), b.end());
  }
  // headerLength counts the bare header plus the blocks. totalLength counts the fixed header, the
  // blocks and the JPEG minus the two leading bytes dropped below.
  h.headerLength = static_cast<uint16_t>(kBareHeaderLength + blocks.size());
  h.totalLength = static_cast<uint32_t>(kFrameHeaderSize + blocks.size() + jpeg.size() - 2);
  const auto fixed = EncodeFrameHeader(h);
  std::vector<uint8_t> out(fixed.begin(), fixed.end());
  out.insert(out.end(), blocks.begin(), blocks.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

std::vector<uint8_t> ReadBack(const std::filesystem::path& file) {
  auto text = platform::ReadWholeFile(file);
  EXPECT_TRUE(text);
  return {text->begin(), text->end()};
}

void Write(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(platform::WriteFileAtomically(file, bytes));
}

TEST(SnapshotName, FromTheCaptureTime) {
  // The hundredths become three digits, as in the time text, and the camera number goes in
  // brackets.
  EXPECT_EQ(SnapshotFileName({2003, 7, 5, 14, 3, 9, 52}, 3), "20030705 14h03m09s520[CAM3].jpg");
}

TEST(SnapshotCompletion, AReceivedRecordGetsBothNameBlocks) {
  net::test::TempDir dir;
  const auto file = dir.path() / "a.jpg";
  const auto record = Record(0x0001);
  Write(file, record);
  // Flags 0x0001 have no name-block bits, so both blocks are added, 24 bytes each. That makes the
  // file 48 bytes longer and headerLength 104.
  ASSERT_TRUE(CompleteSnapshotFile(file, "QvSim", "Front door", record));
  const auto out = ReadBack(file);
  ASSERT_EQ(out.size(), record.size() + 48);
  auto layout = ParseFrameRecord(out);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->headerLength, 104);
  EXPECT_EQ(layout->totalLength, out.size());
  // Both name-block bits, 0x18, are set once the blocks are added.
  EXPECT_EQ(layout->flags & 0x18, 0x18);
  EXPECT_EQ(FindNameBlock(out, kServerNameBlock), "QvSim");
  EXPECT_EQ(FindNameBlock(out, kCameraNameBlock), "Front door");
  EXPECT_TRUE(DecodeJpegToBgr(out));
}

TEST(SnapshotCompletion, AServerBlockAlreadyThereIsKept) {
  net::test::TempDir dir;
  const auto file = dir.path() / "b.jpg";
  // The server bit is already set, so only the 24-byte camera block is added and the server name
  // passed in is not used.
  const auto record = Record(frame_flags::kServerName, "FromServer");
  Write(file, record);
  ASSERT_TRUE(CompleteSnapshotFile(file, "Other", "Cam", record));
  const auto out = ReadBack(file);
  EXPECT_EQ(out.size(), record.size() + 24);
  EXPECT_EQ(FindNameBlock(out, kServerNameBlock), "FromServer");
  EXPECT_EQ(FindNameBlock(out, kCameraNameBlock), "Cam");
}

// The file holds a plain JFIF picture instead of the received bytes. Completion wraps it in a
// header that takes camera 3 and the time from the record but clears the low three flag bits.
TEST(SnapshotCompletion, AReencodedPictureBecomesARecord) {
  net::test::TempDir dir;
  const auto file = dir.path() / "c.jpg";
  const auto record = Record(0x0007);
  BgrImage img{32, 16, std::vector<uint8_t>(32 * 16 * 3, 0x40)};
  std::vector<uint8_t> jfif;
  JpegEncoder encoder;
  ASSERT_TRUE(encoder.EncodeBgr(img.pixels.data(), 32, 16, 96, 80, false, jfif));
  // Byte 3 is E0, the JFIF APP0 marker, so the encoder wrote a plain JPEG file.
  ASSERT_EQ(jfif[3], 0xE0);
  Write(file, jfif);
  ASSERT_TRUE(CompleteSnapshotFile(file, "QvSim", "Cam 3", record));
  const auto out = ReadBack(file);
  auto layout = ParseFrameRecord(out);
  ASSERT_TRUE(layout) << layout.error().message;
  EXPECT_EQ(layout->totalLength, out.size());
  EXPECT_EQ(layout->flags & 0x7, 0);  // no table mode, no extension
  const auto header = DecodeFrameHeader(out);
  EXPECT_EQ(header->camera, 3);
  EXPECT_EQ(header->time.hundredths, 52);
  EXPECT_EQ(FindNameBlock(out, kCameraNameBlock), "Cam 3");
  const auto decoded = DecodeJpegToBgr(out);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 32);
}

TEST(SnapshotCompletion, Failures) {
  net::test::TempDir dir;
  const auto record = Record(0);
  auto shortened = record;
  shortened.resize(record.size() - 10);  // the total length no longer matches the file
  Write(dir.path() / "short.jpg", shortened);
  auto r = CompleteSnapshotFile(dir.path() / "short.jpg", "s", "c", record);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kMsgSnapshotSize);
  EXPECT_EQ(ReadBack(dir.path() / "short.jpg"), shortened);  // left alone

  // The file starts with neither a record header nor a JPEG marker.
  Write(dir.path() / "png.jpg", {0x89, 'P', 'N', 'G', 0, 0});
  r = CompleteSnapshotFile(dir.path() / "png.jpg", "s", "c", record);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kMsgSnapshotSwitch);

  // A missing file also fails; its message is not checked.
  EXPECT_FALSE(CompleteSnapshotFile(dir.path() / "missing.jpg", "s", "c", record));
}

}  // namespace
}  // namespace qv::control
