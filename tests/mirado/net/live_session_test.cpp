#include "mirado/net/live_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/byte_order.h"
#include "common/jpeg_codec.h"
#include "common/platform/manual_event.h"
#include "mirado/net/messages.h"
#include "net_test_support.h"

namespace qv::net {
namespace {

using namespace std::chrono_literals;
using test::QvsimVideo;
using test::RecordingNetUi;

// Counts pictures and checks each is a decodable JPEG of its camera; returns buffers at once
// (or holds the worker while the gate is closed).
class TestWindow final : public CameraWindow {
 public:
  explicit TestWindow(int index) : index_(index) {}
  void DeliverPicture(PoolBlock frame, std::size_t length) override {
    gate.Wait();
    if (LoadU16BE(frame.data() + 30) != index_ + 1) ++wrong;
    if (pictures == 0) {
      JpegDecoder decoder;
      if (!decoder.ReadInfo(std::span(frame.data(), length))) ++wrong;
    }
    ++pictures;
  }
  int index_;
  std::atomic<int> pictures{0};
  std::atomic<int> wrong{0};
  static inline platform::ManualEvent gate{true};  // open: pictures pass
};

class TestEvents final : public SessionEvents {
 public:
  void PostCameraState(int index, int state) override {
    std::lock_guard lock(mutex);
    states.emplace_back(index, state);
  }
  void PostScheduleCheck() override { ++checks; }
  std::mutex mutex;
  std::vector<std::pair<int, int>> states;
  std::atomic<int> checks{0};
};

using test::WaitFor;

class LiveSessionTest : public ::testing::Test {
 protected:
  void Start(QvsimVideo& sim, SessionParams params = {}) {
    ASSERT_NE(sim.port(), 0);
    params.serverAddress = sim.address();
    params.retryDelayMs = 100;
    if (params.receiveTimeoutMs == kNetTimeoutMs) params.receiveTimeoutMs = 2000;  // unless the test chose one
    ASSERT_TRUE(session_.Start(params, [this](int i) {
      auto w = std::make_unique<TestWindow>(i);
      windows_[i] = w.get();
      return w;
    }));
    // With no camera on, the first pass draws the first AppKey (41) and suspends.
    ASSERT_TRUE(WaitFor([&] { return session_.streamState() == kStreamSuspended; }));
  }
  std::vector<std::string> Lines(const QvsimVideo& sim, std::string_view part) {
    std::vector<std::string> out;
    for (const auto& l : sim.Requests())
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
  BlockPool pool_;
  RecordingNetUi ui_;
  TestEvents events_;
  CLiveSession session_{pool_, ui_, events_};
  TestWindow* windows_[6] = {};
};

TEST(AppKey, FollowsTheUnseededGenerator) {
  AppKeyGenerator keys;
  EXPECT_EQ(keys.Next(), 41u);
  EXPECT_EQ(keys.Next(), 18467u);
  EXPECT_EQ(keys.Next(), 6334u);
}

TEST_F(LiveSessionTest, DeliversRestoredPicturesPerCameraAndSuspendsWhenAllAreOff) {
  QvsimVideo sim({"--cameras", "3", "--table-mode", "3", "--fps", "60"});
  SessionParams params;
  params.storedLogin.streamKey = {'Q', 'U', 'V', 'A', '2', '0', '0', '3'};
  Start(sim, params);
  session_.SetCameraOn(0, true);
  session_.SetCameraOn(2, true);
  ASSERT_TRUE(WaitFor([&] { return windows_[0]->pictures > 3 && windows_[2]->pictures > 3; }));
  EXPECT_EQ(windows_[1]->pictures, 0);
  EXPECT_EQ(windows_[0]->wrong + windows_[2]->wrong, 0);
  EXPECT_EQ(session_.inputBytes().second & ~0xF, 0);
  session_.SetCameraOn(0, false);
  session_.SetCameraOn(2, false);
  ASSERT_TRUE(WaitFor([&] { return session_.streamState() == kStreamSuspended; }));
  EXPECT_TRUE(WaitFor([&] { return session_.FreeFrameBuffers() == kFrameBuffers; }));
  const auto streams = Lines(sim, "qvstream.cgi");
  ASSERT_FALSE(streams.empty());
  // The first key (41) found no camera on and suspended. Camera 1's switch resumes the
  // thread, which may connect before camera 3 is switched on too: camera 3 then comes by Add.
  const std::string head = "/cgi-bin/qvstream.cgi?ServerId=0&AppKey=0x00004823&CameraId=";
  const bool both = streams[0].starts_with(head + "1,3&PauseTime=0&QvCgiVer=0x0001");
  const bool first = streams[0].starts_with(head + "1&PauseTime=0&QvCgiVer=0x0001");
  EXPECT_TRUE(both || (first && !Lines(sim, "Action=Add&CameraId=3&").empty())) << streams[0];
  EXPECT_EQ(events_.states, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}}));
}

TEST_F(LiveSessionTest, ControlRequestsWaitForTheDaemonIdAndFollowChanges) {
  QvsimVideo sim({"--cameras", "2", "--fps", "40", "--first-delay", "400"});
  SessionParams params;
  params.wantedPause = 2;
  Start(sim, params);
  session_.SetCameraOn(0, true);
  ASSERT_TRUE(WaitFor([&] { return session_.streamState() == kStreamReading; }));
  session_.SetCameraOn(1, true);  // before the first picture: no DaemonId yet
  ASSERT_TRUE(WaitFor([&] { return windows_[1]->pictures > 2; }));
  session_.SetCameraOn(0, false);
  const int before = windows_[0]->pictures;
  ASSERT_TRUE(WaitFor([&] { return !Lines(sim, "Action=Remove").empty(); }));
  // Camera 2's pictures share the stream: once ten more of them came, camera 1 had every chance.
  const int second = windows_[1]->pictures;
  ASSERT_TRUE(WaitFor([&] { return windows_[1]->pictures >= second + 10; }));
  EXPECT_LE(windows_[0]->pictures, before + 3);  // pictures in flight only
  session_.SetWantedPause(0);
  ASSERT_TRUE(WaitFor([&] { return Lines(sim, "Action=Set&PauseTime=0").size() == 1; }));
  const auto control = Lines(sim, "qvstctr.cgi");
  ASSERT_GE(control.size(), 3u);
  EXPECT_TRUE(control[0].starts_with("/cgi-bin/qvstctr.cgi?ServerId=0&AppKey=0x00004823&DaemonId=4096&Action=Add&"
                                     "CameraId=2&QvCgiVer=0x0001\t-\t200"))
      << control[0];
  EXPECT_TRUE(control[1].starts_with(
      "/cgi-bin/qvstctr.cgi?ServerId=0&AppKey=0x00004823&DaemonId=4096&Action=Set&PauseTime=2&QvCgiVer=0x0001"))
      << control[1];  // a new connection's pause counts as 0: the wanted pause is sent once more
  for (const auto& line : control) EXPECT_NE(line.find("\t200"), std::string::npos) << line;
  EXPECT_TRUE(Lines(sim, "qvstream.cgi")[0].find("PauseTime=2&") != std::string::npos);
}

TEST_F(LiveSessionTest, LastCameraOffSuspendsAndTheNextOnReconnectsWithANewKey) {
  QvsimVideo sim({"--cameras", "1", "--fps", "60"});
  Start(sim);
  session_.SetCameraOn(0, true);
  ASSERT_TRUE(WaitFor([&] { return windows_[0]->pictures > 2; }));
  session_.SetCameraOn(0, false);
  ASSERT_TRUE(WaitFor([&] { return session_.streamState() == kStreamSuspended; }));
  EXPECT_EQ(Lines(sim, "Action=Remove&CameraId=1&").size(), 1u);
  const int seen = windows_[0]->pictures;
  session_.SetCameraOn(0, true);
  ASSERT_TRUE(WaitFor([&] { return windows_[0]->pictures > seen + 2; }));
  const auto streams = Lines(sim, "qvstream.cgi");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_NE(streams[1].find("AppKey=0x000018be&CameraId=1&"), std::string::npos) << streams[1];
}

TEST_F(LiveSessionTest, ReconnectsAfterADropMidPictureWithoutLosingBuffers) {
  for (const char* fault : {"close-mid-picture", "garbage", "bad-part-header", "oversize"}) {
    SCOPED_TRACE(fault);
    QvsimVideo sim({"--cameras", "1", "--fps", "60", "--fault", fault, "--fault-after", "3"});
    BlockPool pool;
    CLiveSession session(pool, ui_, events_);
    SessionParams params;
    params.serverAddress = sim.address();
    params.retryDelayMs = 50;
    params.receiveTimeoutMs = 1000;
    TestWindow* window = nullptr;
    ASSERT_TRUE(session.Start(params, [&](int i) {
      auto w = std::make_unique<TestWindow>(i);
      window = w.get();
      return w;
    }));
    session.SetCameraOn(0, true);
    ASSERT_TRUE(WaitFor([&] { return Lines(sim, "qvstream.cgi").size() >= 2 && window->pictures > 4; }));
    EXPECT_EQ(window->wrong, 0);
    session.SetCameraOn(0, false);
    ASSERT_TRUE(WaitFor([&] { return session.streamState() == kStreamSuspended; }));
    EXPECT_TRUE(WaitFor([&] { return session.FreeFrameBuffers() == kFrameBuffers; }));
  }
}

TEST_F(LiveSessionTest, WrongStreamKeyAsksOnceThenSwitchesTheCamerasOff) {
  QvsimVideo sim({"--cameras", "2", "--table-mode", "2", "--fps", "60", "--stream-key", "RIGHTKEY"});
  ui_.keys = {{"WRONGKEY", false}};
  Start(sim);
  session_.SetCameraOn(0, true);
  session_.SetCameraOn(1, true);
  ASSERT_TRUE(WaitFor([&] { return session_.streamState() == kStreamSuspended && session_.camerasOn() == 0; }));
  EXPECT_EQ(ui_.keyAsked, 1);
  EXPECT_EQ(ui_.messages, std::vector<std::string>{std::string(msg::kKeyNotCorrect)});
  EXPECT_EQ(windows_[0]->pictures + windows_[1]->pictures, 0);
  EXPECT_GE(events_.checks, 1);
  // Switching a camera clears the marks: the next wrong picture asks again, and the right key lets it through.
  ui_.keys.push_back({"RIGHTKEY", true});
  Login saved;
  session_.SetCameraOn(0, true);
  ASSERT_TRUE(WaitFor([&] { return windows_[0]->pictures > 2; }));
  EXPECT_EQ(ui_.keyAsked, 2);
}

TEST_F(LiveSessionTest, StopWhileWaitingForAJobBlockEndsAtOnce) {
  QvsimVideo sim({"--cameras", "1", "--fps", "100"});
  Start(sim);
  TestWindow::gate.Reset();  // the worker sits in the first picture
  session_.SetCameraOn(0, true);
  ASSERT_TRUE(WaitFor([&] { return session_.streamState() == kStreamWaitJob; }));
  // The stream thread ends while the worker still sits in its picture: it does not wait for it.
  std::thread stopper([&] { session_.Stop(); });
  EXPECT_TRUE(WaitFor([&] { return session_.streamState() == kStreamEndJobPool; }));
  TestWindow::gate.Set();
  stopper.join();
}

// Back-to-back pictures go to the worker in bursts; a burst must not wait for more data. The
// server sends five pictures at once and then stalls in the middle of the sixth: all five reach
// the window while the stream thread is still waiting inside the sixth (long before its receive
// time-out could end the wait), and the stop then ends every thread with every block back.
TEST_F(LiveSessionTest, PicturesBeforeAStallAreDeliveredAndStopBringsEveryBlockBack) {
  QvsimVideo sim({"--cameras", "1", "--unpaced", "--fault", "stall", "--fault-after", "6", "--fault-count", "1"});
  SessionParams params;
  params.receiveTimeoutMs = 60000;
  Start(sim, params);
  session_.SetCameraOn(0, true);
  ASSERT_TRUE(WaitFor([&] { return windows_[0]->pictures == 5; }));
  EXPECT_EQ(session_.streamState(), kStreamReading);
  EXPECT_EQ(session_.lastStreamError(), 0);
  EXPECT_EQ(windows_[0]->wrong, 0);
  // Out: the buffer being read and the one taken ahead for the next picture.
  EXPECT_TRUE(WaitFor([&] { return session_.FreeFrameBuffers() == kFrameBuffers - 2; }));
  session_.Stop();
  EXPECT_EQ(session_.streamState(), kStreamEndStopped);
  // A block still out would keep its partition's number taken.
  for (int i = 0; i < BlockPool::kMaxPartitions; ++i) EXPECT_GE(pool_.CreatePartition(4, 1), 0) << i;
}

TEST(LiveSession, FailedStartRunsNothing) {
  BlockPool pool;
  RecordingNetUi ui;
  TestEvents events;
  CLiveSession session(pool, ui, events);
  SessionParams params;
  params.serverAddress = "127.0.0.1:" + std::to_string(test::FreePort());
  EXPECT_FALSE(session.Start(params, nullptr));
  EXPECT_EQ(session.cameraCount(), 0);
  EXPECT_EQ(session.streamState(), kStreamNone);
}

}  // namespace
}  // namespace qv::net
