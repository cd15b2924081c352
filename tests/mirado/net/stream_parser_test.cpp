/*
 * Tests ReadFrame, which takes multipart stream records off a ByteSource, and RestoreJpegTables,
 * which rebuilds their JPEG tables. Streams are assembled from a reply head, part headers and
 * records that the simulator's own encoder builds from one sample picture. ChunkSource feeds those
 * bytes in chosen chunk sizes, so the same stream can be split at any point, the boundary
 * included. Restored records are compared byte for byte with the plain JPEG and, in the last test,
 * with the pictures a live `qvsim video` dumped. Failing streams check the error code returned and
 * that `firstDone` falls back to 0.
 */
#include "mirado/net/stream_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/byte_order.h"
#include "common/jpeg_codec.h"
#include "mirado/net/cgi_paths.h"
#include "mirado/net/http.h"
#include "mirado/net/jpeg_restore.h"
#include "net_test_support.h"
#include "tools/qvsim/video/stream_record.h"

namespace qv::net {
namespace {

using Bytes = std::vector<uint8_t>;

// Hands out a byte string in the given chunk sizes (the last size repeats); then reports a close.
class ChunkSource final : public ByteSource {
 public:
  // `chunks` must not be empty; its last size is reused for every chunk after the list ends.
  ChunkSource(Bytes bytes, std::vector<std::size_t> chunks) : bytes_(std::move(bytes)), chunks_(std::move(chunks)) {}
  // Returns 0 once every byte is out, which ReadFrame sees as a close. Each call returns at most
  // the rest of the current chunk: with chunks {7, 13} and a 10-byte buffer the calls give 7, 10,
  // 3, then 10, 3 and so on as 13 repeats.
  long ReceiveSome(uint8_t* buffer, std::size_t length, int) override {
    if (pos_ == bytes_.size()) return 0;
    const std::size_t chunk = chunks_[std::min(next_, chunks_.size() - 1)];
    std::size_t n = std::min({length, chunk - inChunk_, bytes_.size() - pos_});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    inChunk_ += n;
    // The chunk is used up, so the next call starts the next size.
    if (inChunk_ == chunk) inChunk_ = 0, ++next_;
    return static_cast<long>(n);
  }
  // A chunk that is longer than `length` goes on into the spill, as a socket receive would.
  long ReceiveSomeSpill(uint8_t* buffer, std::size_t length, uint8_t* spill, std::size_t spillLength,
                        int timeoutMs) override {
    // Continues into the spill only when the buffer was filled while the current chunk still had
    // bytes left. A 100-byte chunk read with `length` 60 and a 40-byte spill returns 100: 60 in
    // the buffer and 40 in the spill.
    const long n = ReceiveSome(buffer, length, timeoutMs);
    if (n <= 0 || static_cast<std::size_t>(n) < length || inChunk_ == 0 || pos_ == bytes_.size()) return n;
    return n + ReceiveSome(spill, spillLength, timeoutMs);
  }

 private:
  Bytes bytes_;
  std::vector<std::size_t> chunks_;
  // `pos_` counts bytes handed out, `next_` indexes the current chunk size and `inChunk_` counts
  // bytes already given from that chunk.
  std::size_t pos_ = 0, next_ = 0, inChunk_ = 0;
};

void Append(Bytes& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }
void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The header is 62 characters (14 + 25 + 11 + 8 + 4), so with its NUL it fits the 64-byte buffer.
std::string PartHeader(uint32_t daemonId) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "--myboundary\r\nContent-type:image/jpeg\r\nDaemonId:0x%08x\r\n\r\n", daemonId);
  return buf;
}

// The reply head that opens every good stream; its boundary matches the part headers.
constexpr std::string_view kReplyHead =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";
// The key every record carries; KeyIs accepts only this key.
const std::array<uint8_t, 8> kKey = {'Q', 'U', 'V', 'A', '2', '0', '0', '3'};

// A real picture encoded for the general rule with a = 1, b = 0, q = 2 (176 x 112).
struct Sample {
  Bytes jpeg;  // the plain JPEG
  // The table parameters the record is built with; the tests later read them back from the record.
  qvsim::TableParams params{1, 0, 2};
  Sample() {
    qvsim::Picture picture;
    picture.width = 176;
    picture.height = 112;
    qvsim::DrawPicture(2, {2024, 5, 6, 7, 8, 9, 10}, 3, picture);
    qvsim::PictureEncoder encoder;
    // The quantisation tables come from the general rule at q = 2, the same rule the restore is
    // asked to use.
    auto tables = qvsim::RuleQuantTables(qvsim::TableRule::General, params.q);
    EXPECT_TRUE(encoder.Encode(picture, *tables, jpeg));
  }
  // The same picture wrapped as a wire record in table mode `mode` (0 to 3), carrying the
  // parameters and kKey.
  Bytes Record(int mode) const {
    FrameHeader h;
    h.camera = 2;
    h.inputs = 0x5;
    return qvsim::BuildWireRecord(h, mode, params, kKey, jpeg);
  }
};

// A function-local static, so the picture is encoded once for all tests.
const Sample& TheSample() {
  static const Sample sample;
  return sample;
}

struct KeyIs final : StreamKeyCheck {
  bool Accept(const StreamKey& carried) override { return carried == kKey; }
};

// Reads two records and checks that each restores to the encoded picture. With `ahead`, each
// read may bring the start of the next record into the other buffer; `spilled` counts those bytes.
void ExpectTwoPictures(ChunkSource& source, int mode, bool ahead = false, std::size_t* spilled = nullptr) {
  // Two buffers, so that with `ahead` the bytes past one record can land in the other while the
  // first is checked.
  Bytes buffers[2] = {Bytes(kFrameBufferSize), Bytes(kFrameBufferSize)};
  int firstDone = 0;
  uint32_t daemonId = 0;
  KeyIs key;
  std::size_t have = 0;
  int which = 0;
  // ReadFrame reports the DaemonId of the part header that follows the record it read, so the two
  // records yield the second and third header ids.
  for (uint32_t expectedId : {0x1001u, 0x1002u}) {
    Bytes& buffer = buffers[which];
    if (ahead) {
      std::size_t nextHave = 0;
      // Read-ahead variant: `have` bytes already wait in `buffer`, and bytes read past this record
      // go to the other buffer and are counted in `nextHave`.
      ASSERT_EQ(ReadFrame(source, buffer, have, buffers[1 - which], nextHave, firstDone, daemonId, 1000), 0);
      ASSERT_LE(nextHave, kFrameHeaderSize);
      if (spilled) *spilled += nextHave;
      // The bytes read ahead become the start of the next call's buffer, which is why the buffers
      // swap.
      have = nextHave;
      which = 1 - which;
    } else {
      ASSERT_EQ(ReadFrame(source, buffer, firstDone, daemonId, 1000), 0);
    }
    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(daemonId, expectedId);
    // Offset 48 holds the record's total length, big-endian.
    const uint32_t total = LoadU32BE(buffer.data() + 48);
    // The record must fit the buffer together with the part header that ReadFrame reads after it.
    ASSERT_LE(total + kPartHeaderSize, buffer.size());
    ASSERT_TRUE(RestoreJpegTables(std::span(buffer.data(), total), TableRule::General, &key));
    // `p` is 4 plus the header length stored at offset 4, the first byte after the record's
    // header.
    const std::size_t p = 4u + LoadU16BE(buffer.data() + 4);
    const Bytes& jpeg = TheSample().jpeg;
    // The restored record holds the sample's bytes except its first two.
    ASSERT_EQ(total - p, jpeg.size() - 2);
    EXPECT_TRUE(std::equal(jpeg.begin() + 2, jpeg.end(), buffer.begin() + static_cast<long>(p)));
    // The low two bits of the flag word at offset 58 are clear after reading and restoring.
    EXPECT_EQ(LoadU16BE(buffer.data() + 58) & 3, 0);
    // In modes with bit 0 set the header length has been rewritten to 56 from the 64 it has on the
    // wire.
    if (mode & 1) {
      EXPECT_EQ(LoadU16BE(buffer.data() + 4), 56);
    }
  }
}

TEST(ReadFrame, ReadsEveryTableModeHoweverTheBytesArrive) {
  const std::vector<std::vector<std::size_t>> chunkings = {
      {1 << 20},                                   // everything at once (steps of 122)
      {1},                                         // one byte per receive
      {kReplyHead.size() + 5, 1 << 20},            // the boundary split between two steps
      {kReplyHead.size() + 2, 1 << 20},            // boundary near the end of a step: >60 bytes follow it
      {7, 13, 122, 61, 4096},
  };
  // Every table mode is read with every chunking, and each stream is read once plainly and once
  // with read-ahead.
  for (int mode = 0; mode < 4; ++mode) {
    for (const auto& chunks : chunkings) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", first chunk " + std::to_string(chunks[0]));
      Bytes stream;
      Append(stream, kReplyHead);
      Append(stream, PartHeader(0x1000));
      Append(stream, TheSample().Record(mode));
      Append(stream, PartHeader(0x1001));
      Append(stream, TheSample().Record(mode));
      Append(stream, PartHeader(0x1002));
      ChunkSource source(stream, chunks);
      ExpectTwoPictures(source, mode);
      // The same bytes read ahead into a second buffer give the same records.
      ChunkSource again(stream, chunks);
      std::size_t spilled = 0;
      ExpectTwoPictures(again, mode, true, &spilled);
      // With one huge chunk the whole stream arrives at once, so exactly one frame header of the
      // second record spills after the first; nothing follows the last part header, so the second
      // read spills nothing.
      if (chunks[0] == 1 << 20) {
        EXPECT_EQ(spilled, kFrameHeaderSize);  // the second record's header came with the first
      }
    }
  }
}

TEST(ReadFrame, GapsAModeOneRecordAndRewritesItsHeader) {
  const Bytes wire = TheSample().Record(1);
  // On the wire the header is 56 bytes plus eight extension bytes.
  ASSERT_EQ(LoadU16BE(wire.data() + 4), 64);  // eight extension bytes with the parameters
  Bytes stream;
  Append(stream, kReplyHead);
  Append(stream, PartHeader(1));
  Append(stream, wire);
  Append(stream, PartHeader(2));
  ChunkSource source(stream, {1 << 20});
  Bytes buffer(kFrameBufferSize);
  int firstDone = 0;
  uint32_t daemonId = 0;
  ASSERT_EQ(ReadFrame(source, buffer, firstDone, daemonId), 0);
  EXPECT_EQ(LoadU16BE(buffer.data() + 4), 56);
  // The header shrinks back to 56 while the record grows: its total is the wire total plus 659 -
  // 64 = 595 bytes.
  EXPECT_EQ(LoadU32BE(buffer.data() + 48), LoadU32BE(wire.data() + 48) + 659 - 64);
  // The eight parameter bytes stay in place after the header.
  EXPECT_TRUE(std::equal(wire.begin() + 60, wire.begin() + 68, buffer.begin() + 60));  // P[0..7]
  const TableParams params = ReadTableParams(buffer.data() + 60);
  EXPECT_EQ(params.a, 1);
  EXPECT_EQ(params.b, 0);
  EXPECT_EQ(params.q, 2);
  // Restores with the Linux rule and no key check.
  ASSERT_TRUE(RestoreJpegTables(std::span(buffer.data(), LoadU32BE(buffer.data() + 48)), TableRule::Linux, nullptr));
  EXPECT_EQ(LoadU16BE(buffer.data() + 58), 0);  // flags 0, the extension flag included
}

TEST(ReadFrame, ReportsFramingAndReplyFailures) {
  const Bytes good = TheSample().Record(0);
  auto withTotal = [&](uint32_t total) {
    Bytes r = good;
    StoreU32BE(r.data() + 48, total);
    return r;
  };
  auto withHeaderLength = [&](int mode, uint16_t hlen) {
    Bytes r = TheSample().Record(mode);
    StoreU16BE(r.data() + 4, hlen);
    return r;
  };
  std::string badPart = PartHeader(2);
  // Index 22 is the lower-case t of "Content-type", so this case shows that a capital T is a
  // framing error.
  badPart[22] = 'T';  // "Content-Type"
  struct Case {
    const char* what;
    Bytes stream;
    int expected;
  };
  auto stream = [&](std::string_view head, const Bytes& record, std::string_view after) {
    Bytes s;
    Append(s, head);
    Append(s, record);
    Append(s, after);
    return s;
  };
  const std::string part1 = std::string(kReplyHead) + PartHeader(1);
  // Failures map to error codes by kind: a non-200 reply before any part is an unauthorised or
  // no-stream error, a malformed header or record length is a framing error, and a close inside a
  // record or before the next part header is a receive error.
  const Case cases[] = {
      {"401 page", stream("HTTP/1.1 401 Unauthorized\r\n\r\n<h1>401 Unauthorized</h1>", {}, ""), kErrUnauthorized},
      {"other page", stream("HTTP/1.1 404 Not Found\r\n\r\nNot here", {}, ""), kErrNoStream},
      {"silence", {}, kErrNoStream},
      {"bad first part header", stream(std::string(kReplyHead) + badPart, good, PartHeader(3)), kErrFraming},
      {"bad next part header", stream(part1, good, badPart), kErrFraming},
      {"record beyond the buffer", stream(part1, withTotal(200000), PartHeader(3)), kErrFraming},
      {"record shorter than its tables", stream(part1, withTotal(600), PartHeader(3)), kErrFraming},
      {"header length below 56", stream(part1, withHeaderLength(0, 50), PartHeader(3)), kErrFraming},
      {"extension longer than the gap", stream(part1, withHeaderLength(1, 56 + 604), PartHeader(3)), kErrFraming},
      {"closed inside a record", stream(part1, Bytes(good.begin(), good.begin() + 900), ""), kErrReceive},
      {"closed before the next part header", stream(part1, good, "--mybound"), kErrReceive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkSource source(c.stream, {1 << 20});
    Bytes buffer(kFrameBufferSize);
    int firstDone = 0;
    // `daemonId` starts at 7 so that any change would be visible; `firstDone` must stay 0 whatever
    // the failure.
    uint32_t daemonId = 7;
    EXPECT_EQ(ReadFrame(source, buffer, firstDone, daemonId, 100), c.expected);
    EXPECT_EQ(firstDone, 0);
  }
}

// After a good first frame, a failure on the following frame resets `firstDone` to 0, so the next
// call is handled as a first frame again.
TEST(ReadFrame, FollowingFrameFailureReturnsToTheFirstFrameState) {
  Bytes s;
  Append(s, kReplyHead);
  Append(s, PartHeader(1));
  Append(s, TheSample().Record(2));
  Append(s, PartHeader(2));
  Append(s, Bytes(100, 0x5A));  // garbage instead of the next record
  ChunkSource source(s, {1 << 20});
  Bytes buffer(kFrameBufferSize);
  int firstDone = 0;
  uint32_t daemonId = 0;
  ASSERT_EQ(ReadFrame(source, buffer, firstDone, daemonId, 100), 0);
  EXPECT_NE(ReadFrame(source, buffer, firstDone, daemonId, 100), 0);
  EXPECT_EQ(firstDone, 0);
}

TEST(RestoreJpegTables, DropsRecordsItCannotRebuild) {
  Bytes wire = TheSample().Record(2);
  Bytes r = wire;
  struct Refuse final : StreamKeyCheck {
    bool Accept(const StreamKey&) override { return false; }
  } refuse;
  EXPECT_FALSE(RestoreJpegTables(r, TableRule::General, &refuse));
  // a = 3 lies outside the size tables of both rules
  r[60 + 5] = static_cast<uint8_t>((3 + 0x35) ^ 0xC5);
  EXPECT_FALSE(RestoreJpegTables(r, TableRule::General, nullptr));
  EXPECT_FALSE(RestoreJpegTables(r, TableRule::Linux, nullptr));
  // the area must lie inside the record
  EXPECT_FALSE(RestoreJpegTables(std::span(wire.data(), 300), TableRule::General, nullptr));
}

// Against the simulated server: every table mode and both rules restore to the very picture the
// server encoded, at several sizes and both video standards.
TEST(ReadFrame, RestoredPicturesEqualTheSimulatorsOwn) {
  struct Case {
    int mode;
    const char* os;
    const char* standard;
    int size;
    int quality;
  };
  // The cases cover all four table modes, both OS rules, both standards and a range of size and
  // quality options.
  const Case cases[] = {
      {0, "LINUX", "NTSC", 1, 2}, {1, "LINUX", "NTSC", 0, 1}, {1, "other", "PAL", 4, 3},
      {2, "LINUX", "PAL", 3, 5},  {2, "other", "NTSC", 1, 2}, {3, "LINUX", "NTSC", 2, 0},
      {3, "other", "PAL", 2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + " " + c.os + " " + c.standard);
    test::TempDir dump;
    // `--dump` makes the simulator write each picture it sends into the folder as cam1_NNNNNN.jpg,
    // numbered from 1.
    test::QvsimVideo sim({"--cameras", "1", "--table-mode", std::to_string(c.mode), "--os", c.os, "--standard",
                          c.standard, "--size", std::to_string(c.size), "--quality", std::to_string(c.quality),
                          "--fps", "50", "--dump", dump.path().string()});
    ASSERT_NE(sim.port(), 0);
    auto socket = SendRequest({"127.0.0.1", sim.port(), StreamPath(0, 1, "1", 0), "", ""});
    ASSERT_TRUE(socket);
    SocketSource source(socket->fd());
    Bytes buffer(kFrameBufferSize);
    int firstDone = 0;
    uint32_t daemonId = 0;
    KeyIs key;
    JpegDecoder decoder;
    for (int n = 1; n <= 3; ++n) {
      ASSERT_EQ(ReadFrame(source, buffer, firstDone, daemonId, 5000), 0);
      const uint32_t total = LoadU32BE(buffer.data() + 48);
      // RuleForOs picks the table rule from the OS name that the simulator was started with.
      ASSERT_TRUE(RestoreJpegTables(std::span(buffer.data(), total), RuleForOs(c.os), &key));
      char name[32];
      std::snprintf(name, sizeof name, "cam1_%06d.jpg", n);
      std::ifstream in(dump.path() / name, std::ios::binary);
      const Bytes own((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_FALSE(own.empty());
      const std::size_t p = 4u + LoadU16BE(buffer.data() + 4);
      // The restored record from its header end to its total must equal the dumped picture after
      // its first two bytes.
      EXPECT_TRUE(std::equal(own.begin() + 2, own.end(), buffer.begin() + static_cast<long>(p),
                             buffer.begin() + total));
      // Decoding both also checks that the restored record is a usable JPEG with the same pixels.
      auto mine = DecodeJpegToBgr(std::span(buffer.data(), total));
      auto theirs = DecodeJpegToBgr(own);
      ASSERT_TRUE(mine);
      ASSERT_TRUE(theirs);
      EXPECT_EQ(mine->width, theirs->width);
      EXPECT_EQ(mine->pixels, theirs->pixels);
    }
    // The last part header read after the third record carried 0x1000.
    EXPECT_EQ(daemonId, 0x1000u);
  }
}

}  // namespace
}  // namespace qv::net
