// The control's device side against the simulated video server: the methods' results, the
// relay and beep evaluation of every frame with its requests and tones, and the settings file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "common/platform/recording_ui_sink.h"
#include "mirado/control/control_impl.h"
#include "mirado/device/wcf.h"
#include "mirado/record/session_settings.h"
#include "net_test_support.h"

namespace qv::control {
namespace {

using net::test::QvsimVideo;
using net::test::TempDir;
using net::test::WaitFor;
using Params = std::vector<std::pair<std::string, std::string>>;

class DeviceWiringTest : public ::testing::Test {
 protected:
  // Points QV_HOME at a fresh temporary folder so each test's control reads and writes its
  // settings files only there.
  DeviceWiringTest() { setenv("QV_HOME", home_.path().c_str(), 1); }
  // Destroys the control before QV_HOME is unset, so anything it does while shutting down still
  // sees the test's folder.
  ~DeviceWiringTest() override {
    if (control_) control_->Destroy();
    unsetenv("QV_HOME");
  }
  // Builds a control for the simulated server with short receive and retry times, then waits for
  // it to leave Starting and requires that it reached Running.
  OvalinkControl& Make(const QvsimVideo& sim, Params params = {}) {
    EXPECT_NE(sim.port(), 0);
    ControlOptions options;
    options.receiveTimeoutMs = 2000;
    options.retryDelayMs = 100;
    control_ = CreateControl("http://" + sim.address() + "/", std::move(params), ui_, 800, 600, std::move(options));
    EXPECT_TRUE(control_);
    EXPECT_TRUE(WaitFor([&] { return control_->State().phase != SessionPhase::Starting; }));
    EXPECT_EQ(control_->State().phase, SessionPhase::Running);
    return *control_;
  }
  int Call(std::string_view name, std::vector<MethodArg> args = {}) { return control_->CallMethod(name, args); }
  // Keeps the lines of the simulator's request log that contain part, in the order they were made.
  static std::vector<std::string> Requests(const QvsimVideo& sim, std::string_view part) {
    std::vector<std::string> out;
    for (const auto& l : sim.Requests())
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
  // Settings files live in the Config-0 folder under the test's home; it is created on demand.
  std::filesystem::path Config(const std::string& name) {
    std::filesystem::create_directories(home_.path() / "Config-0");
    return home_.path() / "Config-0" / name;
  }

  TempDir home_;
  platform::RecordingUiSink ui_;
  std::unique_ptr<OvalinkControl> control_;
};

TEST_F(DeviceWiringTest, MethodsGiveTheDevicesResults) {
  QvsimVideo sim({"--cameras", "2", "--ptz-cameras", "0x1"});
  Make(sim);
  // A weight of 25 shows up as Weight=20 in the request, and a weight of 0 shows up as Weight=1 on
  // the next call.
  EXPECT_EQ(Call("JS_SendPtzCmd", {1, std::string("8"), 25}), 1);
  EXPECT_EQ(Call("JS_SendPtzCmd", {1, std::string("O"), 0}), 1);
  // The simulator has two cameras, so camera 3 gives -2 and sends no request, which leaves exactly
  // two PTZ requests.
  EXPECT_EQ(Call("JS_SendPtzCmd", {3, std::string("8"), 5}), -2);
  const auto ptz = Requests(sim, "qvptzctr.cgi");
  ASSERT_EQ(ptz.size(), 2u);
  // A logged request carries more fields after a tab, so only its start is compared.
  EXPECT_TRUE(ptz[0].starts_with("/cgi-bin/qvptzctr.cgi?ServerId=0&PtzId=1&PtzCmd=8&Weight=20&QvCgiVer=0x0001\t"));
  EXPECT_TRUE(ptz[1].starts_with("/cgi-bin/qvptzctr.cgi?ServerId=0&PtzId=1&PtzCmd=O&Weight=1&"));
  EXPECT_EQ(Call("JS_InitPtzDevice", {1}), 1);
  EXPECT_EQ(Call("JS_InitPtzDevice", {2}), 0);
  // Camera 2 has no head: the PTZ button says so and opens nothing.
  control_->CameraCommand(2, kCmdPtz);
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"There is no PTZ device."});
  // Without a face for dialogs each one counts as cancelled.
  EXPECT_EQ(Call("JS_OpenCameraPTZ", {1}), 0);
  EXPECT_EQ(Call("JS_OpenDiskManager"), 0);
  EXPECT_EQ(Call("JS_OpenCameraCfg", {0}), -2);
}

// The settings file is written before the control exists, so the control reads it when it starts.
TEST_F(DeviceWiringTest, FramesDriveTheRelayOnceAndSoundAlternatingTones) {
  record::SessionSettings settings;
  settings.relayControlMask = 0x01 | 0x40;  // output 1 and the beep
  settings.beepEnabled = true;
  settings.relays[0].conditions = {record::CQvCondition{}};  // "[Always]"
  settings.beep.conditions = {record::CQvCondition{}};
  ASSERT_TRUE(record::SaveSessionSettings(Config("3A4B5C.wscf"), settings));
  QvsimVideo sim({"--cameras", "1", "--outputs", "2", "--fps", "60"});
  auto& c = Make(sim, {{"PreCamSet", "TRUE"}, {"CamSrc1", "true"}});
  std::vector<std::pair<int, int>> tones;
  int pictures = 0;
  std::vector<uint8_t> jpeg;
  PictureInfo info;
  // Each taken picture is marked shown so that the control hands over the next one. Twenty
  // pictures give the relay many frames in which to ask again.
  while (pictures < 20) {
    auto event = c.Events().Pop();
    ASSERT_TRUE(event);
    if (const auto* t = std::get_if<Tone>(&*event)) tones.emplace_back(t->frequencyHz, t->durationMs);
    if (std::holds_alternative<PictureReady>(*event) && c.TakePicture(1, jpeg, info)) {
      ++pictures;
      c.PictureShown(1);
    }
  }
  // Every frame wants output 1 on: one request, none for the frames after it.
  EXPECT_EQ(Requests(sim, "qvdoctr.cgi"),
            std::vector<std::string>{"/cgi-bin/qvdoctr.cgi?ServerId=0&DoData=0x01&QvCgiVer=0x0001\t-\t200"});
  ASSERT_TRUE(WaitFor([&] { return c.State().panes.back().text == "DO1 ACT"; }));
  const auto panes = c.State().panes;
  EXPECT_EQ(panes[1].text, "<BEEP ACT!>");
  EXPECT_EQ(panes[1].icon, "IDB_STATE_BEEPON");
  // Pictures are still taken and shown while waiting, so frames keep arriving until three tones
  // have been collected.
  while (tones.size() < 3) {
    auto event = c.Events().Pop();
    ASSERT_TRUE(event);
    if (const auto* t = std::get_if<Tone>(&*event)) tones.emplace_back(t->frequencyHz, t->durationMs);
    if (std::holds_alternative<PictureReady>(*event) && c.TakePicture(1, jpeg, info)) c.PictureShown(1);
  }
  // The beep alternates between 1500 Hz for 160 ms and 3000 Hz for 80 ms.
  EXPECT_EQ(std::vector(tones.begin(), tones.begin() + 3),
            (std::vector<std::pair<int, int>>{{1500, 160}, {3000, 80}, {1500, 160}}));
}

TEST_F(DeviceWiringTest, SettingsFileGivesTheStoredDisplayAndIsRepaired) {
  {
    // Leaves a five-byte settings file, too short to be valid, for the control to find and
    // replace.
    std::ofstream broken(Config("3A4B5C.wcf"), std::ios::binary);
    broken << "short";
  }
  QvsimVideo sim({"--cameras", "2"});
  Make(sim);
  EXPECT_EQ(std::filesystem::file_size(Config("3A4B5C.wcf")), device::kWcfSize);
  // The control is destroyed before the file is edited, so the next Make starts a new control that
  // reads the file again.
  control_->Destroy();
  control_.reset();
  auto file = device::OpenWcf(Config("3A4B5C.wcf"));
  ASSERT_TRUE(file.ok());
  device::WcfCamera c;
  c.mirrorH = true;
  c.timePosition = 2;
  // Index 1 is the second camera, which the checks below read as cameras[1]. Its stored
  // timePosition of 2 shows up as TopRight.
  file->SetCamera(1, c);
  ASSERT_TRUE(device::SaveWcf(Config("3A4B5C.wcf"), *file));
  auto& again = Make(sim);
  const auto cameras = again.State().cameras;
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_TRUE(cameras[1].mirrorH);
  EXPECT_FALSE(cameras[1].mirrorV);
  EXPECT_EQ(cameras[1].timePosition, TimePosition::TopRight);
  EXPECT_FALSE(cameras[0].mirrorH);
}

}  // namespace
}  // namespace qv::control
