// Pictures handed to the face without a copy: the face holds the session's frame buffer until it
// lets go, sees the frame header as the picture came although the recorder completes the header
// of its records in place, gets a copy when the pool runs short, and may keep a picture after
// its control is gone.
#include "mirado/control/face_picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/byte_order.h"
#include "common/jpeg_codec.h"
#include "common/platform/recording_ui_sink.h"
#include "control_test_support.h"
#include "mirado/control/child_frame.h"
#include "mirado/control/control_impl.h"
#include "mirado/control/main_frame.h"
#include "mirado/net/stream_parser.h"
#include "net_test_support.h"

namespace qv::control {
namespace {

using net::test::WaitFor;

// Completes the header of every picture in place, as the recorder does before it writes the
// record, then lets the buffer go.
class HeaderEditingRecording final : public CameraRecording {
 public:
  Verdict Decide(net::PoolBlock frame, std::size_t) override {
    StoreU32BE(frame.data() + frame_offset::kTotalLength, 0xDEADBEEF);
    frame.data()[frame_offset::kZeroByte] = 0x5A;
    return {};
  }
  bool ToggleManual() override { return false; }
  bool manual() const override { return false; }
};

class FacePictureTest : public ::testing::Test {
 protected:
  FacePictureTest() { partition_ = pool_.CreatePartition(net::kFrameBufferSize, net::kFrameBuffers); }
  ~FacePictureTest() override {
    window_.reset();
    pool_.DestroyPartition(partition_);
  }

  void Make() {
    ChildFrameHooks hooks;
    hooks.freeFrameBuffers = [this] {
      if (switchOffNow_) window_->SetOn(false);  // the control's thread, at the worst moment
      return free_ >= 0 ? free_ : pool_.FreeCount(partition_);
    };
    window_ = std::make_unique<CChildFrame>(0, "Gate", "QvSim", true, pool_, hooks,
                                            std::make_unique<HeaderEditingRecording>());
    window_->SetOn(true);
  }
  void Deliver(const std::vector<uint8_t>& record) {
    uint8_t* block = pool_.TakeBlock(partition_);
    std::memcpy(block, record.data(), record.size());
    window_->DeliverPicture(net::PoolBlock(&pool_, block, net::kFrameBufferSize), record.size());
  }
  int Free() const { return pool_.FreeCount(partition_); }

  net::BlockPool pool_;
  int partition_ = -1;
  int free_ = -1;  // the pool level the window is told; -1: the real one
  bool switchOffNow_ = false;
  std::unique_ptr<CChildFrame> window_;
};

std::vector<uint8_t> Joined(const FacePicture& p) {
  std::vector<uint8_t> out;
  p.CopyTo(out);
  return out;
}

TEST_F(FacePictureTest, TheFaceHoldsTheFrameBufferAndSeesTheHeaderAsItCame) {
  Make();
  const auto a = test::MakeRecord(64, 48, 1, {2003, 7, 5, 14, 3, 9, 52});
  const auto b = test::MakeRecord(96, 48, 1, {2003, 7, 5, 14, 3, 9, 53});
  Deliver(a);
  Deliver(b);  // replaces a, whose buffer goes back
  EXPECT_EQ(Free(), net::kFrameBuffers - 1);

  FacePicture picture;
  PictureInfo info;
  ASSERT_TRUE(window_->TakePicture(picture, info));
  EXPECT_TRUE(picture.holdsBuffer());
  // The recorder rewrote the header in the buffer; the face's record is the one received.
  EXPECT_EQ(Joined(picture), b);
  EXPECT_EQ(picture.body().size(), b.size() - kFrameHeaderSize);
  EXPECT_TRUE(DecodeJpegToBgr(Joined(picture)));

  // Moved on (as the host hands it to its writer), then written: the buffer comes back.
  FacePicture writing = std::move(picture);
  EXPECT_TRUE(picture.empty());
  EXPECT_EQ(Free(), net::kFrameBuffers - 1);
  writing.Release();
  EXPECT_EQ(Free(), net::kFrameBuffers);

  // A window switched off gives up the picture waiting for the face.
  window_->PictureShown();
  Deliver(a);
  EXPECT_EQ(Free(), net::kFrameBuffers - 1);
  window_->SetOn(false);
  EXPECT_EQ(Free(), net::kFrameBuffers);
}

TEST_F(FacePictureTest, AWindowSwitchedOffAsAPictureArrivesKeepsNoBuffer) {
  Make();
  switchOffNow_ = true;  // after the delivery saw the window on, before it kept the picture
  Deliver(test::MakeRecord(64, 48, 1, {2003, 7, 5, 14, 3, 9, 52}));
  EXPECT_EQ(Free(), net::kFrameBuffers);
  FacePicture picture;
  PictureInfo info;
  EXPECT_FALSE(window_->TakePicture(picture, info));
}

TEST_F(FacePictureTest, AShortPoolGivesTheFaceACopy) {
  Make();
  free_ = CChildFrame::kFaceReserve;  // the stream and the recorder need what is left
  const auto a = test::MakeRecord(64, 48, 1, {2003, 7, 5, 14, 3, 9, 52});
  Deliver(a);
  EXPECT_EQ(Free(), net::kFrameBuffers);
  FacePicture picture;
  PictureInfo info;
  ASSERT_TRUE(window_->TakePicture(picture, info));
  EXPECT_FALSE(picture.holdsBuffer());
  EXPECT_EQ(Joined(picture), a);

  // With room again the next picture is shared; a copy moved around keeps its bytes.
  free_ = -1;
  window_->PictureShown();
  Deliver(a);
  FacePicture shared;
  ASSERT_TRUE(window_->TakePicture(shared, info));
  EXPECT_TRUE(shared.holdsBuffer());
  shared = std::move(picture);  // the shared buffer goes back, the copy moves in
  EXPECT_EQ(Free(), net::kFrameBuffers);
  EXPECT_EQ(Joined(shared), a);
}

// A store without recording: no pre-record queue keeps the camera's latest frame.
class NoRecording final : public SessionRecorder {
 public:
  std::unique_ptr<CameraRecording> MakeCameraRecording(int, const std::string&, net::CLiveSession&) override {
    return nullptr;
  }
  std::optional<std::filesystem::path> CurrentFolder() const override { return std::nullopt; }
};

TEST(FacePictureControl, APictureOutlivesItsControlAndTheFullPoolComesBack) {
  net::test::TempDir home;
  setenv("QV_HOME", home.path().c_str(), 1);
  net::test::QvsimVideo sim({"--cameras", "2", "--fps", "30"});
  platform::RecordingUiSink ui;
  ControlOptions options;
  options.receiveTimeoutMs = 2000;
  options.retryDelayMs = 100;
  options.openRecorder = [](int, const net::ServerInfo&) -> Result<std::unique_ptr<SessionRecorder>> {
    return std::unique_ptr<SessionRecorder>(std::make_unique<NoRecording>());
  };
  auto control = CreateControl("http://" + sim.address() + "/live.html", {{"PreCamSet", "TRUE"}, {"CamSrc1", "true"}},
                               ui, 800, 600, std::move(options));
  ASSERT_TRUE(control);
  ASSERT_TRUE(WaitFor([&] { return control->State().phase == SessionPhase::Running; }));

  FacePicture picture;
  PictureInfo info;
  ASSERT_TRUE(WaitFor([&] { return control->TakePicture(1, picture, info); }));
  EXPECT_TRUE(picture.holdsBuffer());
  // Camera off: the stream rests and every buffer but the face's comes back.
  ASSERT_EQ(control->CallMethod("JS_CamOnOff", {1, 0}), 1);
  EXPECT_TRUE(WaitFor([&] { return control->State().freeFrameBuffers == net::kFrameBuffers - 1; }))
      << control->State().freeFrameBuffers;
  FacePicture second;
  second = std::move(picture);
  second.Release();
  EXPECT_EQ(control->State().freeFrameBuffers, net::kFrameBuffers);

  // A picture taken just before the page goes stays readable after the control is gone.
  ASSERT_EQ(control->CallMethod("JS_CamOnOff", {1, 1}), 1);
  control->PictureShown(1);
  ASSERT_TRUE(WaitFor([&] { return control->TakePicture(1, picture, info); }));
  control->Destroy();
  control.reset();
  const auto decoded = DecodeJpegToBgr(Joined(picture));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, info.jpegWidth);
  picture.Release();
  unsetenv("QV_HOME");
}

}  // namespace
}  // namespace qv::control
