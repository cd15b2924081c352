/*
 * Checks one camera window: it passes every delivered picture to its recording, hands only the
 * newest picture to the face and holds back the next until the face has painted, decodes only for
 * its own motion detection, and writes the motion bit into the record. ProbeRecording keeps what
 * the recording was given; the fixture wires the window's hooks to plain vectors and an alarm
 * byte, and delivers records in pool blocks so a test can check that every block came back.
 */
#include "mirado/control/child_frame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "control_test_support.h"

namespace qv::control {
namespace {

// The recorder's side, observed: pictures it got, motion checks it was asked for.
class ProbeRecording final : public CameraRecording {
 public:
  // Keeps a copy of each record; only the first call reports a new state, so a single state change
  // should be posted for all pictures.
  Verdict Decide(net::PoolBlock frame, std::size_t length) override {
    decided.emplace_back(frame.data(), frame.data() + length);
    return {kStateAfter, decided.size() == 1};
  }
  bool ToggleManual() override { return manualOn = !manualOn; }
  bool manual() const override { return manualOn; }
  bool WantsPixels() const override { return localMotion; }
  std::optional<bool> CheckMotion(const BgrImage& picture, const CaptureTime&) override {
    checked.push_back(picture.width);
    // A first pixel byte above 0x60 counts as motion: the 0xC0 record gives true, the 0x10 one
    // false.
    return picture.pixels[0] > 0x60;
  }
  static constexpr int kStateAfter = 2;
  std::vector<std::vector<uint8_t>> decided;
  std::vector<int> checked;
  bool manualOn = false;
  bool localMotion = false;
};

class ChildFrameTest : public ::testing::Test {
 protected:
  // Eight blocks of 100000 bytes; FreeCount at the end expects all eight back.
  ChildFrameTest() { partition_ = pool_.CreatePartition(100000, 8); }
  ~ChildFrameTest() override { pool_.DestroyPartition(partition_); }

  void Make(bool writeAlarmByte = false) {
    auto probe = std::make_unique<ProbeRecording>();
    probe_ = probe.get();
    ChildFrameHooks hooks;
    hooks.pictureReady = [this](int camera) { ready_.push_back(camera); };
    hooks.cameraState = [this](int index, int state) { states_.emplace_back(index, state); };
    hooks.alarmState = [this] { return alarm_; };
    hooks.setAlarm = [this](int index, bool motion) {
      // Sets or clears bit `index` of the alarm byte: window index 2 gives 0x04.
      alarm_ = motion ? (alarm_ | (1 << index)) : (alarm_ & ~(1 << index));
    };
    // Window index 2; the probe's ownership moves into the window, and probe_ stays valid while
    // the window lives.
    window_ = std::make_unique<CChildFrame>(2, "Yard", "QvSim", writeAlarmByte, pool_, hooks, std::move(probe));
  }
  // Delivers a record as the frame handler does: in a pool buffer the window takes over.
  void Deliver(const std::vector<uint8_t>& record) {
    // The window takes over the block from here and must give it back to the pool.
    uint8_t* block = pool_.TakeBlock(partition_);
    std::memcpy(block, record.data(), record.size());
    window_->DeliverPicture(net::PoolBlock(&pool_, block, 100000), record.size());
  }

  net::BlockPool pool_;
  int partition_ = -1;
  std::unique_ptr<CChildFrame> window_;
  ProbeRecording* probe_ = nullptr;
  std::vector<int> ready_;
  std::vector<std::pair<int, int>> states_;
  uint8_t alarm_ = 0;
};

TEST_F(ChildFrameTest, TheFaceGetsTheNewestPictureAndNothingUntilItPainted) {
  Make();
  window_->SetOn(true);
  window_->SetPictureArea(800, 600);
  const CaptureTime t{2003, 7, 5, 14, 3, 9, 52};
  const auto a = test::MakeRecord(64, 48, 3, t);
  const auto b = test::MakeRecord(96, 48, 3, t);
  Deliver(a);
  // b replaces a before the face took it, so both cause only one announcement.
  Deliver(b);  // replaces a: not taken yet
  std::vector<uint8_t> jpeg;
  PictureInfo info;
  ASSERT_TRUE(window_->TakePicture(jpeg, info));
  EXPECT_EQ(jpeg, b);
  EXPECT_EQ(info.jpegWidth, 96);
  EXPECT_EQ(info.camera, 3);
  // ready_ carries camera 3 from the record, not window index 2.
  Deliver(a);  // taken, not yet painted: kept back
  EXPECT_FALSE(window_->TakePicture(jpeg, info));
  EXPECT_EQ(ready_, (std::vector<int>{3}));
  window_->PictureShown();  // announces the picture that came in the meantime
  EXPECT_EQ(ready_, (std::vector<int>{3, 3}));
  ASSERT_TRUE(window_->TakePicture(jpeg, info));
  EXPECT_EQ(jpeg, a);
  EXPECT_FALSE(window_->TakePicture(jpeg, info));
  window_->PictureShown();  // nothing new: no announcement
  Deliver(b);
  EXPECT_EQ(ready_, (std::vector<int>{3, 3, 3}));
  // Every picture went on to the recorder, whose status change was posted once.
  EXPECT_EQ(probe_->decided.size(), 4u);
  // Four deliveries, one state change, reported with window index 2.
  EXPECT_EQ(states_, (std::vector<std::pair<int, int>>{{2, ProbeRecording::kStateAfter}}));
  // All eight blocks returned: neither replacing nor handing out a picture keeps a block.
  EXPECT_EQ(pool_.FreeCount(partition_), 8);
}

TEST_F(ChildFrameTest, AWindowThatIsOffKeepsNoPicture) {
  Make();
  Deliver(test::MakeRecord(64, 48, 3, {2003, 7, 5, 1, 2, 3, 4}));
  std::vector<uint8_t> jpeg;
  PictureInfo info;
  EXPECT_FALSE(window_->TakePicture(jpeg, info));
  EXPECT_TRUE(ready_.empty());
  EXPECT_EQ(probe_->decided.size(), 1u);
  // The capture time is kept even while the window is off.
  EXPECT_EQ(window_->lastCapture(), (CaptureTime{2003, 7, 5, 1, 2, 3, 4}));
  EXPECT_TRUE(probe_->checked.empty());  // nothing decoded without motion detection
}

TEST_F(ChildFrameTest, OwnMotionDetectionDecodesAndItsBitReachesTheRecords) {
  Make(/*writeAlarmByte=*/true);
  probe_->localMotion = true;
  Deliver(test::MakeRecord(64, 48, 3, {}, 0, 0xC0));  // bright: "motion"
  EXPECT_EQ(probe_->checked, std::vector<int>{64});
  EXPECT_EQ(alarm_, 0x04);
  // The motion bit of index 2 is in the record before the recording sees it.
  EXPECT_EQ(probe_->decided.back()[frame_offset::kMotion], 0x04);
  Deliver(test::MakeRecord(64, 48, 3, {}, 0, 0x10));  // dark: still
  EXPECT_EQ(alarm_, 0);
  EXPECT_EQ(probe_->decided.back()[frame_offset::kMotion], 0);
}

TEST_F(ChildFrameTest, ServersOfTypeLinuxKeepTheirMotionByte) {
  Make(/*writeAlarmByte=*/false);
  alarm_ = 0x3F;
  auto record = test::MakeRecord(64, 48, 3, {});
  record[frame_offset::kMotion] = 0x11;
  Deliver(record);
  // With writeAlarmByte false the record's own byte passes unchanged, whatever the alarm byte
  // holds.
  EXPECT_EQ(probe_->decided.back()[frame_offset::kMotion], 0x11);
}

TEST(RateTexts, ByRate) {
  const struct {
    double seconds;
    const char* rate;
  } cases[] = {{0.1, "30+ fps"}, {5.0 / 30, " 30 fps"}, {0.9, "  6 fps"}, {1.0, "  5 fps"},
               {5.0 / 3.7, "  4 fps"}, {2.0, " 2.5 fps"}, {100.0, " 0.1 fps"}};
  // Five frames in 1.0 s give 5 fps, in 0.1 s more than 30; 2.0 s gives 2.5 with a decimal. Sizes
  // divide the bytes by five frames: 10240 bytes give 2048 bytes, 2.00 KB; 51 bytes give 10.2
  // bytes, 0.01 KB.
  for (const auto& c : cases) EXPECT_EQ(FormatRates(5, c.seconds, 5 * 2048).rate, c.rate) << c.seconds;
  EXPECT_EQ(FormatRates(5, 1.0, 5 * 2048).size, "2.00 KB/frame");
  EXPECT_EQ(FormatRates(5, 1.0, 51).size, "0.01 KB/frame");
}

}  // namespace
}  // namespace qv::control
