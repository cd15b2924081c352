// The record command of a playing window: the frames its image object shows go into an AVI
// file that ffprobe reads, the events met into captions at the frames written, and a picture
// of another size ends the recording after the frames of the first.
#include "player/export/window_recorder.h"

#include <gtest/gtest.h>

#include "common/byte_order.h"
#include "export_test_support.h"

namespace qv::player {
namespace {

void Show(CQuvaImage& image, int width, int height, int seed) {
  testing::FrameSpec spec;
  spec.width = width;
  spec.height = height;
  const auto record = testing::MakeFrameRecord(spec, testing::TexturedPicture(width, height, seed));
  std::copy(record.begin(), record.end(), image.ReadBuffer().begin());
  image.SetNext(true, static_cast<int>(record.size()), 0);
  image.Swap();
  ASSERT_TRUE(image.Decode());
}

std::vector<uint8_t> Event(uint32_t code) {
  std::vector<uint8_t> r(20, 0);
  StoreU16LE(r.data(), 2);
  r[2] = 1;
  StoreU32LE(r.data() + 4, code);
  return r;
}

TEST(WindowRecorderTest, ShownFramesAndEventsMetGoIntoTheAviAndItsCaptions) {
  testing::TempDir dir;
  std::vector<std::string> messages;
  WindowRecorder rec([&](std::string_view m) { messages.emplace_back(m); });
  EXPECT_FALSE(rec.Start((dir / "clip.mpg").string()));
  ASSERT_TRUE(rec.Start((dir / "clip.AVI").string(), {}, kColumnEvent));
  rec.AddEvent(Event(0x00000001));  // before the first frame: no caption file yet
  CQuvaImage image(nullptr);
  for (int i = 0; i < 5; ++i) {
    Show(image, 64, 48, i);
    ASSERT_TRUE(rec.AddShown(image));
    if (i == 1) rec.AddEvent(Event(0x03000010));  // after two frames: 2 x 33 + 1
  }
  EXPECT_EQ(rec.frames(), 5);
  EXPECT_EQ(rec.codecName(), "Microsoft MPEG-4 Video Codec V2");
  rec.Stop();
  EXPECT_FALSE(rec.recording());
  EXPECT_TRUE(messages.empty());
  testing::ExpectWholeFrames(dir / "clip.AVI", 5);
  ASSERT_EQ(rec.captionPath(), (dir / "clip.smi").string());
  const auto smi = testing::FileBytes(dir / "clip.smi");
  const std::string text(smi.begin(), smi.end());
  const std::string body = text.substr(text.find("<BODY> \r\r\n") + 10);
  EXPECT_EQ(body,
            "<SYNC Start=67><P Class=ENCC>&nbsp; \r\r\n<SYNC Start=67><P Class=ENCC> \r\r\n"
            "Event driven recording start    <BR>\r\r\n</BODY> \r\r\n</SAMI> \r\r\n");
}

TEST(WindowRecorderTest, APictureOfAnotherSizeEndsTheRecording) {
  testing::TempDir dir;
  std::vector<std::string> messages;
  WindowRecorder rec([&](std::string_view m) { messages.emplace_back(m); });
  ASSERT_TRUE(rec.Start((dir / "s.avi").string()));
  CQuvaImage image(nullptr);
  Show(image, 64, 48, 0);
  EXPECT_TRUE(rec.AddShown(image));
  Show(image, 64, 48, 1);
  EXPECT_TRUE(rec.AddShown(image));
  Show(image, 96, 64, 2);
  EXPECT_FALSE(rec.AddShown(image));
  EXPECT_FALSE(rec.recording());
  Show(image, 64, 48, 3);
  EXPECT_FALSE(rec.AddShown(image));  // ended: nothing more is written
  EXPECT_EQ(messages, std::vector<std::string>{"Image size has been changed,\n\nso recording is stopped."});
  testing::ExpectWholeFrames(dir / "s.avi", 2);
}

}  // namespace
}  // namespace qv::player
