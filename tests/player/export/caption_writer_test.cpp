// The caption writer against a SAMI file written by hand (byte for byte, CR CR LF line ends),
// its name, the timing and the cut of long lines; and the event texts and columns it shares
// with the event log.
#include "player/export/caption_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "common/byte_order.h"
#include "export_test_support.h"
#include "player/export/event_text.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;

// Builds a 20-byte event record: server as 16-bit little-endian at 0, camera at byte 2, code at 4
// and time at 8, all remaining bytes zero. A server of -1 is stored as 0xFFFF.
std::array<uint8_t, 20> Event(int16_t server, int8_t camera, uint32_t code, int32_t time) {
  std::array<uint8_t, 20> r{};
  StoreU16LE(r.data(), static_cast<uint16_t>(server));
  r[2] = static_cast<uint8_t>(camera);
  StoreU32LE(r.data() + 4, code);
  StoreU32LE(r.data() + 8, static_cast<uint32_t>(time));
  return r;
}

// The whole file as a string, so the comparison includes the CR CR LF line ends.
std::string Text(const fs::path& file) {
  const auto bytes = testing::FileBytes(file);
  return {bytes.begin(), bytes.end()};
}

class CaptionWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  testing::TempDir dir_;
};

TEST_F(CaptionWriterTest, FiveEventsMakeTheFileWrittenByHand) {
  EXPECT_EQ(kSamiHead.size(), 416u);
  const std::string avi = (dir_ / "gate.avi").string();
  // The caption file is the video path with .smi in place of .avi, in the same folder.
  EXPECT_EQ(CaptionWriter::CaptionPath(avi), (dir_ / "gate.smi").string());
  CaptionWriter w;
  ASSERT_TRUE(w.Open(avi));
  w.SetRate(3000);
  // SetRate takes frames per second times 100: 3000 is 30 fps, and 100000 / 3000 = 33 ms once
  // truncated.
  EXPECT_EQ(w.msPerFrame(), 33);
  constexpr int32_t t = 1714979289;  // 05/06/24, 07:08:09 UTC
  // Adds frames up to the given count, then composes and writes one event with every column. The
  // SYNC start is frames times msPerFrame plus 1.
  const auto caption = [&](int frames, const std::array<uint8_t, 20>& event) {
    while (w.framesWritten() < frames) w.AddFrame();
    EXPECT_EQ(w.Compose(event, kAllColumns), 1);
    EXPECT_TRUE(w.Write());
  };
  caption(0, Event(0, 1, 0x00000001, t));
  caption(100, Event(3, 2, 0x03000010, t + 10));  // after 100 frames at 30 fps: 3301
  caption(100, Event(-1, -1, 0x04000023, t + 11));
  caption(150, Event(300, 2, 0x07000001, t + 12));
  caption(151, Event(255, 5, 0x83000010, t + 13));  // the fifth shows the second to the fifth
  EXPECT_TRUE(w.Close());
  // Close resets the frame count to 0.
  EXPECT_EQ(w.framesWritten(), 0);
  EXPECT_EQ(Text(dir_ / "gate.smi"), Text(fs::path(QV_SOURCE_DIR) / "tests/player/export/golden/five_events.smi"));
}

TEST_F(CaptionWriterTest, LongTextsAreCutAndNoBitsLeaveOnlyTheSyncLines) {
  CaptionWriter w;
  ASSERT_TRUE(w.Open((dir_ / "a.avi").string()));
  w.SetRate(500);  // 5 fps: 200 ms per frame
  const auto e = Event(1, 1, 0x03000010, 1714979289);
  // The same event is composed five times, so the pending text grows past 200 characters; the
  // written line keeps only its first 127.
  for (int i = 0; i < 5; ++i) w.Compose(e, kAllColumns);  // about 230 characters
  ASSERT_GT(w.pending().size(), 200u);
  const std::string first127 = w.pending().substr(0, 127);
  ASSERT_TRUE(w.Write());
  w.AddFrame();
  EXPECT_EQ(w.Compose(e, 0), 1);
  ASSERT_TRUE(w.Write());
  // A default, all-zero record composes nothing and returns 0.
  EXPECT_EQ(w.Compose({}, kAllColumns), 0);  // no record
  ASSERT_TRUE(w.Close());
  const std::string text = Text(dir_ / "a.smi");
  const std::string body = text.substr(text.find("<BODY> \r\r\n") + 10);
  EXPECT_EQ(body,
            "<SYNC Start=1><P Class=ENCC>&nbsp; \r\r\n<SYNC Start=1><P Class=ENCC> \r\r\n" + first127 +
                " <BR>\r\r\n"
                "<SYNC Start=201><P Class=ENCC>&nbsp; \r\r\n<SYNC Start=201><P Class=ENCC> \r\r\n" +
                first127 + " <BR>\r\r\n</BODY> \r\r\n</SAMI> \r\r\n");

  CaptionWriter quiet;
  ASSERT_TRUE(quiet.Open((dir_ / "b.avi").string()));
  quiet.Compose(e, 0);
  ASSERT_TRUE(quiet.Write());
  ASSERT_TRUE(quiet.Close());
  const std::string only = Text(dir_ / "b.smi");
  // With no column bits, the body holds only the two SYNC lines of the first caption.
  EXPECT_EQ(only.substr(only.find("<BODY> \r\r\n") + 10),
            "<SYNC Start=1><P Class=ENCC>&nbsp; \r\r\n<SYNC Start=1><P Class=ENCC> \r\r\n</BODY> \r\r\n</SAMI> \r\r\n");
}

TEST_F(CaptionWriterTest, AFileThatCannotBeCreatedLeavesTheWriterClosed) {
  CaptionWriter w;
  const auto r = w.Open((dir_ / "missing" / "x.avi").string());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(w.is_open());
  // A writer that never opened returns true from Write and writes nothing.
  EXPECT_TRUE(w.Write());  // nothing to write to: no error, nothing done
}

TEST(EventTextTest, CodesColumnsAndWidths) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0x03000010, "Event driven recording start"},  // running number 16, base 16
      {0x83000000, "Event driven recording start"},  // index 0
      {0x00000001, "Manager start"},
      {0x01000003, "New server registration"},
      {0x04000023, ""},        // number 35, index 2: no text
      {0x00000005, "----"},    // index 5 of 3
      {0x07000000, "----"},    // no table
      {0x83000007, "Recording is started"},
      {0x06000002, "----"},    // below the base
      {0x8600000A, "----"},
      {0x05000029, "Video detection fail"},
  };
  for (const Case& c : cases) EXPECT_EQ(EventText(c.code), c.text) << std::hex << c.code;

  // Values out of range show as "x", and -1 shows as "-"; camera 6 is out of range while 255 is
  // still a valid server.
  EXPECT_EQ(ServerColumnText(300), "x");
  EXPECT_EQ(CameraColumnText(300, 2), "x");
  EXPECT_EQ(ServerColumnText(-1), "-");
  EXPECT_EQ(CameraColumnText(-1, 2), "2");
  EXPECT_EQ(CameraColumnText(4, -1), "-");
  EXPECT_EQ(CameraColumnText(4, 6), "x");
  EXPECT_EQ(ServerColumnText(255), "255");
  // Only the chosen columns get a width: time 100 and event 150, with 0 for server and camera.
  EXPECT_EQ(ColumnWidths(kColumnTime | kColumnEvent), (std::array<int, 4>{100, 0, 0, 150}));
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(LogTimeText(1720000000), "Jul 03,2024 09:46:40");
  // The same moment in the two formats: the log's "Mon dd,yyyy" and the caption's "mm/dd/yy,".
  EXPECT_EQ(CaptionTimeText(1720000000), "07/03/24, 09:46:40");
}

}  // namespace
}  // namespace qv::player
