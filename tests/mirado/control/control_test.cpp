/*
 * Runs whole controls against a simulated video server and checks what the page and the face see:
 * creation and start, script method results with functions on and off, preset cameras, rotation,
 * the single-camera view, starting the player, snapshots, recording, a remembered login, view
 * rights and pictures announced during start. The fixture points QV_HOME at a temporary folder,
 * builds a control with short timeouts and waits until its session leaves Starting; a recording UI
 * sink scripts the dialogs and keeps every message. Later namespace blocks reuse the same fixture.
 */
#include "mirado/control/control.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/jpeg_codec.h"
#include "common/platform/atomic_file.h"
#include "common/platform/recording_ui_sink.h"
#include "common/platform/registry.h"
#include "mirado/control/control_impl.h"
#include "mirado/control/main_frame.h"
#include "mirado/control/ovalink_ctrl.h"
#include "mirado/control/snapshot.h"
#include "mirado/record/session_settings.h"
#include "net_test_support.h"

namespace qv::control {
namespace {

using namespace std::chrono_literals;
using Params = std::vector<std::pair<std::string, std::string>>;
using net::test::QvsimVideo;
using net::test::TempDir;

using net::test::WaitFor;

// A store whose only part is its current folder: enough for snapshots and the player.
class FolderRecorder final : public SessionRecorder {
 public:
  // A recorder that makes no camera recordings and only reports a folder, which may be empty.
  explicit FolderRecorder(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}
  std::unique_ptr<CameraRecording> MakeCameraRecording(int, const std::string&, net::CLiveSession&) override {
    return nullptr;
  }
  std::optional<std::filesystem::path> CurrentFolder() const override { return folder_; }

  // An opener of this store.
  static RecorderOpener Opener(std::optional<std::filesystem::path> folder) {
    // Each open gets a new recorder holding the folder captured by value.
    return [folder](int, const net::ServerInfo&) -> Result<std::unique_ptr<SessionRecorder>> {
      return std::unique_ptr<SessionRecorder>(std::make_unique<FolderRecorder>(folder));
    };
  }

 private:
  std::optional<std::filesystem::path> folder_;
};

class ControlTest : public ::testing::Test {
 protected:
  // Set before any control is built, so stores and settings files land in the temporary home.
  ControlTest() { setenv("QV_HOME", home_.path().c_str(), 1); }
  ~ControlTest() override {
    // The control stops while QV_HOME still names the temporary home.
    if (control_) control_->Destroy();
    unsetenv("QV_HOME");
  }

  // A control on `sim` (its address as the page's), waited until its session runs.
  OvalinkControl& Make(const QvsimVideo& sim, Params params, ControlOptions options = {}) {
    EXPECT_NE(sim.port(), 0);
    // Short limits, so a failed connection or a retry ends well within a test.
    options.receiveTimeoutMs = 2000;
    options.retryDelayMs = 100;
    control_ = CreateControl("http://" + sim.address() + "/live.html", std::move(params), ui_, 800, 600,
                             std::move(options));
    EXPECT_TRUE(control_);
    // Waits only for the phase to leave Starting and then demands Running, so a failed start shows
    // as a wrong phase rather than a timeout.
    EXPECT_TRUE(WaitFor([&] { return control_->State().phase != SessionPhase::Starting; }));
    EXPECT_EQ(control_->State().phase, SessionPhase::Running);
    return *control_;
  }
  std::vector<bool> OnStates() {
    std::vector<bool> on;
    for (const auto& c : control_->State().cameras) on.push_back(c.on);
    return on;
  }
  int Call(std::string_view name, std::vector<MethodArg> args = {}) { return control_->CallMethod(name, args); }
  std::vector<std::string> Requests(const QvsimVideo& sim, std::string_view part) {
    std::vector<std::string> out;
    for (const auto& l : sim.Requests())
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

  TempDir home_;
  platform::RecordingUiSink ui_;
  std::unique_ptr<OvalinkControl> control_;
};

TEST_F(ControlTest, CreationNeedsAServerAddress) {
  // An empty page, a file URL or a ServerURL of "null" gives no control.
  EXPECT_FALSE(OvalinkControl::Create("", {}, ui_));
  EXPECT_FALSE(OvalinkControl::Create("file:///home/a/page.html", {}, ui_));
  EXPECT_FALSE(OvalinkControl::Create("", {{"ServerURL", "null"}}, ui_));
  // A port that refuses: the control is made and then fails on its own; Destroy then closes its
  // events and leaves it Stopped.
  auto c = OvalinkControl::Create("", {{"ServerURL", "127.0.0.1:1"}, {"TimeOut", "1"}}, ui_);
  ASSERT_TRUE(c);
  ASSERT_TRUE(WaitFor([&] { return c->State().phase == SessionPhase::Failed; }));
  c->Destroy();
  EXPECT_TRUE(c->Events().IsClosed());
  EXPECT_EQ(c->State().phase, SessionPhase::Stopped);
}

TEST_F(ControlTest, APageWithoutParamsShowsTheServerWithEveryCameraOff) {
  QvsimVideo sim({"--cameras", "4", "--camera-name", "Gate", "--standard", "PAL"});
  auto& c = Make(sim, {});
  const MainFrameState s = c.State();
  ASSERT_EQ(s.cameras.size(), 4u);
  EXPECT_EQ(OnStates(), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(s.cameras[0].title, "Gate");
  // The status before any picture came.
  EXPECT_EQ(s.cameras[0].statusRate, "0.5 kbps");
  EXPECT_EQ(s.background, 0xFFFFFFu);
  EXPECT_TRUE(s.serverToolbarVisible && s.statusBarVisible);
  ASSERT_EQ(s.panes.size(), 6u);
  EXPECT_EQ(s.panes[0].text, "CAM1 STATUS");
  EXPECT_EQ(s.panes[0].icon, "IDB_STATE_CAM1");
  EXPECT_EQ(s.panes[4].name, "beep");
  EXPECT_EQ(s.panes[4].icon, "IDB_STATE_BEEPOFF");
  EXPECT_EQ(s.panes[5].text, "DO STATUS");
  EXPECT_EQ(s.frameRates[2], "08 fps");
  EXPECT_EQ(s.serverName, "QvSim");
  // No stream is requested while every camera is off.
  EXPECT_TRUE(Requests(sim, "qvstream.cgi").empty());
  // The frame-rate list sets the wanted pause: entry 2 of a non-NTSC server is 10.
  c.SelectFrameRate(2);
  EXPECT_EQ(Call("JS_GetFrameInterval"), 10);
  EXPECT_EQ(c.State().frameRateChoice, 2);
}

TEST_F(ControlTest, PresetCamerasStreamAndPicturesWaitForTheFace) {
  QvsimVideo sim({"--cameras", "4", "--fps", "60"});
  auto& c = Make(sim, {{"PreCamSet", "TRUE"}, {"CamSrc1", "true"}, {"CamSrc2", "TRUE"}, {"FrameInterval", "25"},
                       {"TimeDisplay2", "TopRight"}});
  EXPECT_EQ(OnStates(), (std::vector<bool>{true, true, false, false}));
  // FrameInterval 25 from the page becomes a pause of 2, which the stream request carries below.
  EXPECT_EQ(Call("JS_GetFrameInterval"), 2);
  const auto s = c.State();
  EXPECT_EQ(s.panes[0].text, "<Monitoring CAM1>");
  // Two windows side by side in the camera area.
  EXPECT_EQ(s.cameras[0].width, s.sessionWidth / 2);
  EXPECT_EQ(s.cameras[1].x, s.sessionWidth / 2);
  EXPECT_EQ(s.cameras[1].height, s.sessionHeight);

  std::vector<uint8_t> jpeg;
  PictureInfo info;
  // Polls until camera 2 has a picture; info.camera is the camera number, not an index.
  ASSERT_TRUE(WaitFor([&] { return c.TakePicture(2, jpeg, info); }));
  EXPECT_EQ(info.camera, 2);
  EXPECT_EQ(info.timePosition, TimePosition::TopRight);
  EXPECT_EQ(info.timeText.size(), 24u);
  const auto decoded = DecodeJpegToBgr(jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, info.jpegWidth);
  // Until the face says it painted the picture, the camera hands out no newer one.
  std::this_thread::sleep_for(100ms);
  // The pause lets more pictures arrive; still none is handed out before PictureShown.
  EXPECT_FALSE(c.TakePicture(2, jpeg, info));
  c.PictureShown(2);
  ASSERT_TRUE(WaitFor([&] { return c.TakePicture(2, jpeg, info); }));
  // The second picture handed out carries sequence 2.
  EXPECT_EQ(info.sequence, 2u);
  EXPECT_FALSE(c.TakePicture(5, jpeg, info));
  // The events told the face about both.
  bool ready = false;
  while (auto e = c.Events().TryPop()) ready |= std::holds_alternative<PictureReady>(*e);
  EXPECT_TRUE(ready);
  ASSERT_TRUE(WaitFor([&] { return c.State().cameras[0].statusRate != "0.5 kbps"; }));
  // Rate texts keep changing while pictures come, and count as changes of the state.
  const uint64_t before = c.State().revision;
  // The revision grows while pictures come, even with no call from the test.
  EXPECT_TRUE(WaitFor([&] { return c.State().revision > before; }));
  EXPECT_NE(c.State().cameras[0].statusSize.find("KB/frame"), std::string::npos);

  const auto streams = Requests(sim, "qvstream.cgi");
  ASSERT_FALSE(streams.empty());
  EXPECT_NE(streams[0].find("PauseTime=2&"), std::string::npos) << streams[0];
}

TEST_F(ControlTest, MethodResultsWithEveryFunction) {
  QvsimVideo sim({"--cameras", "4"});
  ControlOptions options;
  // No folder, so a snapshot meets the no-folder case.
  options.openRecorder = FolderRecorder::Opener(std::nullopt);  // no recording folder yet
  Make(sim, {}, std::move(options));
  const struct {
    const char* method;
    std::vector<MethodArg> args;
    int result;
  } cases[] = {
      {"JS_OpenCameraCfg", {0}, -2},
      {"JS_Snapshot", {7}, -2},
      {"JS_Record", {5}, -2},
      {"JS_OpenCameraPTZ", {-1}, -2},
      {"JS_CamOnOff", {5, 1}, -2},
      {"JS_SendPtzCmd", {0, std::string("8"), 5}, -2},
      {"JS_OpenCameraAux", {2}, 1},
      {"JS_SendPtzCmd", {1, std::string("8up"), 5}, 1},
      {"JS_SaveAs", {9}, 0},
      {"JS_RotateStart", {}, -3},  // no camera slot set
      {"JS_RotateStop", {}, 0},
      {"JS_CamOnOff", {std::string("1"), 1}, kBadArguments},
      {"JS_CamOnOff", {1}, kBadArguments},
      {"JS_CamOnOff", {70000, 1}, kBadArguments},
      {"JS_NoSuchMethod", {}, kNoSuchMethod},
  };
  // Out-of-range cameras give -2; a wrong type, a missing argument or too large a number give
  // kBadArguments; of the two PTZ calls only the one on camera 1 reaches the server.
  for (const auto& t : cases) EXPECT_EQ(control_->CallMethod(t.method, t.args), t.result) << t.method;
  EXPECT_EQ(Requests(sim, "qvptzctr.cgi?ServerId=0&PtzId=1&PtzCmd=8&Weight=5").size(), 1u);

  EXPECT_EQ(Call("JS_GetDwellTime"), 0);
  EXPECT_EQ(Call("JS_SetFrameInterval", {5}), 0);
  EXPECT_EQ(Call("JS_GetFrameInterval"), 0);  // the toolbar's list owns the value
  EXPECT_EQ(Call("JS_CamOnOff", {3, 1}), 1);
  EXPECT_EQ(OnStates(), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(Call("JS_Snapshot", {3}), 0);  // no recording folder yet
  // Three messages, in the order the calls raised them.
  const auto texts = ui_.MessageTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], kMsgUnderConstruction);
  EXPECT_EQ(texts[1], kMsgFrameRateLocked);
  EXPECT_EQ(texts[2], kMsgSnapshotNoFolder);
}

TEST_F(ControlTest, MethodResultsWithFunctionsOff) {
  QvsimVideo sim({"--cameras", "2", "--fps", "30"});
  Make(sim, {{"FuncPTZ", "FALSE"}, {"FuncCAMCTRL", "false"}, {"FuncREC", "no"}, {"FuncDO", "F"}, {"FuncBEEP", "F"},
             {"FuncVIEW", "F"}, {"FuncROTATE", "F"}, {"SvrToolbar", "FALSE"}, {"PreCamSet", "TRUE"},
             {"CamSrc2", "TRUE"}});
  // Each function turned off by its page parameter refuses with -1.
  EXPECT_EQ(Call("JS_SendPtzCmd", {1, std::string("8"), 5}), -1);
  EXPECT_EQ(Call("JS_CamOnOff", {1, 1}), -1);
  EXPECT_EQ(Call("JS_OpenCameraAux", {1}), -1);
  EXPECT_EQ(Call("JS_RotateStart"), -1);
  EXPECT_EQ(Call("JS_RotateCamera"), -1);
  EXPECT_FALSE(control_->State().serverToolbarVisible);
  // Without the server toolbar the script sets the pause as given, and the stream is told.
  EXPECT_EQ(Call("JS_SetFrameInterval", {5}), 0);
  EXPECT_EQ(Call("JS_GetFrameInterval"), 5);
  // The new pause reaches the server as a Set request.
  EXPECT_TRUE(WaitFor([&] { return !Requests(sim, "Action=Set&PauseTime=5").empty(); }));
  // Refusals with functions off raise no message.
  EXPECT_TRUE(ui_.MessageTexts().empty());
}

TEST_F(ControlTest, RotationShowsTheSlotsInTurnAndStopsBack) {
  QvsimVideo sim({"--cameras", "4", "--fps", "30"});
  auto& c = Make(sim, {{"PreCamSet", "TRUE"}, {"CamSrc1", "true"}, {"CamSrc3", "true"}, {"DwellTime", "1"},
                       {"RotateStart", "TRUE"}});
  // RotateStart starts rotating at once, and only the first slot is on.
  EXPECT_TRUE(c.State().rotating);
  EXPECT_EQ(OnStates(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(Call("JS_CamOnOff", {2, 1}), 0);  // ignored while rotating
  // Starting again while rotating returns 1.
  EXPECT_EQ(Call("JS_RotateStart"), 1);
  // Rotation steps from slot 1 to slot 3 and back, each about the dwell time of 1; 3 s bounds each
  // step.
  ASSERT_TRUE(WaitFor([&] { return OnStates() == std::vector<bool>{false, false, true, false}; }, 3000ms));
  ASSERT_TRUE(WaitFor([&] { return OnStates() == std::vector<bool>{true, false, false, false}; }, 3000ms));
  // The one window on fills the area.
  EXPECT_EQ(c.State().cameras[0].width, c.State().sessionWidth);
  // RotateCamera stops rotating and switches every slot camera back on.
  EXPECT_EQ(Call("JS_RotateCamera"), 0);
  EXPECT_FALSE(c.State().rotating);
  EXPECT_EQ(OnStates(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(Call("JS_RotateStop"), 0);
  // One camera left in the slots: rotation refuses.
  EXPECT_EQ(Call("JS_CamOnOff", {3, 0}), 1);
  // The same -3 as with no slot set.
  EXPECT_EQ(Call("JS_RotateStart"), -3);
  EXPECT_FALSE(c.State().rotating);
}

TEST_F(ControlTest, SingleCameraViewAndToolbarSwitching) {
  QvsimVideo sim({"--cameras", "3"});
  auto& c = Make(sim, {});
  c.Command(kCmdAllOn);
  EXPECT_EQ(OnStates(), (std::vector<bool>{true, true, true}));
  // A second click of the same camera leaves the single view and restores every camera.
  c.ClickCamera(2, true);
  EXPECT_EQ(OnStates(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(c.State().singleCamera, 2);
  c.ClickCamera(2, true);
  EXPECT_EQ(OnStates(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(c.State().singleCamera, 0);
  // Switching a camera leaves the single view first: camera 3, off in the single view of
  // camera 1, is switched on, and the others are back as they were.
  c.ClickCamera(1, true);
  EXPECT_EQ(OnStates(), (std::vector<bool>{true, false, false}));
  // Camera 3's command is two past kCmdCam1.
  c.Command(kCmdCam1 + 2);
  EXPECT_EQ(OnStates(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(c.State().singleCamera, 0);
  c.Command(kCmdAllOff);
  EXPECT_EQ(OnStates(), (std::vector<bool>{false, false, false}));
  // A camera that is off shows its plain status text again.
  EXPECT_EQ(c.State().panes[1].text, "CAM2 STATUS");
}

TEST_F(ControlTest, PlayerStartsInTheGivenFolderOrSaysItCannot) {
  QvsimVideo sim({"--cameras", "1"});
  platform::Registry registry;
  // The registry names the player folder and program; a program missing from that folder gives -1
  // and one message naming the full path.
  ASSERT_TRUE(registry.SetString(platform::kControlKey, platform::kValuePathPlayer, home_.path().string()));
  ASSERT_TRUE(registry.SetString(platform::kControlKey, platform::kValuePlayerExe, "no-such-player"));
  Make(sim, {});
  EXPECT_EQ(Call("JS_OpenPlayer"), -1);
  const auto program = (home_.path() / "no-such-player").string();
  ASSERT_EQ(ui_.MessageTexts().size(), 1u);
  EXPECT_EQ(ui_.MessageTexts()[0], PlayerNotFoundText(program));
  EXPECT_EQ(ui_.MessageTexts()[0], "Can't find \"" + program +
                                       "\" on your path.\n\nPlease, uninstall this activex control and reinstall.");

  const auto script = home_.path() / "player.sh";
  {
    std::ofstream out(script);
    // Written under another name and renamed: the file appears whole, never half written.
    const std::string cwd = (home_.path() / "cwd.txt").string();
    out << "#!/bin/sh\npwd > \"" << cwd << ".part\" && mv \"" << cwd << ".part\" \"" << cwd << "\"\n";
  }
  // owner_all makes the script executable.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ASSERT_TRUE(registry.SetString(platform::kControlKey, platform::kValuePlayerExe, "player.sh"));
  TempDir work;
  // The player starts in the given folder; canonical paths are compared, so two spellings of one
  // folder still match.
  EXPECT_EQ(Call("JS_OpenPlayerExt", {work.path().string()}), 0);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(home_.path() / "cwd.txt"); }));
  std::ifstream cwd(home_.path() / "cwd.txt");
  std::string line;
  std::getline(cwd, line);
  EXPECT_EQ(std::filesystem::canonical(line), std::filesystem::canonical(work.path()));
}

TEST_F(ControlTest, SnapshotsGoToTheRecordingFolderCompleted) {
  QvsimVideo sim({"--cameras", "2", "--fps", "30", "--camera-name", "Yard", "Door"});
  TempDir store;
  ControlOptions options;
  // Snapshots go to this folder as the recording folder.
  options.openRecorder = FolderRecorder::Opener(store.path());
  auto& c = Make(sim, {{"PreCamSet", "TRUE"}, {"CamSrc1", "TRUE"}, {"CamSrc2", "TRUE"}, {"TimeDisplay2", "BottomLeft"}},
                 std::move(options));
  EXPECT_EQ(Call("JS_Snapshot", {1}), 0);
  ASSERT_TRUE(WaitFor([&] { return !c.State().cameras[0].lastSnapshot.empty(); }));
  const std::filesystem::path plain = c.State().cameras[0].lastSnapshot;
  EXPECT_EQ(plain.parent_path(), store.path());
  EXPECT_TRUE(plain.filename().string().ends_with("[CAM1].jpg")) << plain;
  // Date, time to milliseconds and camera tag; only the length is compared, since the time differs
  // each run.
  EXPECT_EQ(plain.filename().string().size(), std::string("20030705 14h03m09s520[CAM1].jpg").size());
  auto bytes = platform::ReadWholeFile(plain);
  ASSERT_TRUE(bytes);
  const std::span<const uint8_t> record(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  // The snapshot is a whole frame record: name blocks for server and camera, and a picture that
  // decodes.
  EXPECT_EQ(FindNameBlock(record, kServerNameBlock), "QvSim");
  EXPECT_EQ(FindNameBlock(record, kCameraNameBlock), "Yard");
  EXPECT_TRUE(DecodeJpegToBgr(record));

  // With a time display the picture is drawn and encoded again; save-as names the file.
  const auto chosen = store.path() / "door";
  // The save-as dialog will answer with this path.
  ui_.ScriptSaveAs(chosen.string());
  EXPECT_EQ(Call("JS_SaveAs", {2}), 0);
  ASSERT_TRUE(WaitFor([&] { return !c.State().cameras[1].lastSnapshot.empty(); }));
  // .jpg is appended to the chosen name.
  EXPECT_EQ(c.State().cameras[1].lastSnapshot, chosen.string() + ".jpg");
  bytes = platform::ReadWholeFile(chosen.string() + ".jpg");
  ASSERT_TRUE(bytes);
  const std::span<const uint8_t> again(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  const auto layout = ParseFrameRecord(again);
  ASSERT_TRUE(layout);
  // After encoding again, the record's total length still matches the file.
  EXPECT_EQ(layout->totalLength, again.size());
  EXPECT_EQ(FindNameBlock(again, kCameraNameBlock), "Door");
  const auto decoded = DecodeJpegToBgr(again);
  ASSERT_TRUE(decoded);
  // The time box in the bottom-left corner: white at its left edge.
  const uint8_t* corner = &decoded->pixels[(static_cast<std::size_t>(decoded->height - 2) * decoded->width) * 3];
  EXPECT_GT(corner[0], 200);
  const auto calls = ui_.Calls();
  ASSERT_FALSE(calls.empty());
  const auto* saveAs = std::get_if<platform::SaveAsCall>(&calls.back());
  ASSERT_TRUE(saveAs);
  // The save-as request names the snapshot filter and the jpg extension.
  EXPECT_EQ(saveAs->request.filter, kSnapshotFilter);
  EXPECT_EQ(saveAs->request.defaultExtension, "jpg");
}

}  // namespace
}  // namespace qv::control

namespace qv::control {
namespace {

// Sums the sizes of every .fjp file under home, the data that recording wrote.
std::uintmax_t RecordedBytes(const std::filesystem::path& home) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home, ec))
    if (e.path().extension() == ".fjp") bytes += e.file_size(ec);
  return bytes;
}

TEST_F(ControlTest, TheRecordSwitchStoresACameraThatIsOffOnTheDefaultDisk) {
  QvsimVideo sim({"--cameras", "2", "--fps", "30"});
  auto& c = Make(sim, {});
  // Nothing recorded yet: no folder for a snapshot.
  EXPECT_EQ(Call("JS_Snapshot", {1}), 0);
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"You have to RECORD somewhat before SNAPSHOT !!!"});
  // The record switch on camera 2 records while its window stays off.
  EXPECT_EQ(Call("JS_Record", {2}), 0);
  EXPECT_TRUE(c.State().cameras[1].recording);
  EXPECT_FALSE(c.State().cameras[1].on);
  // More than 20000 bytes shows pictures were really written.
  ASSERT_TRUE(WaitFor([&] { return RecordedBytes(home_.path()) > 20000; }));
  ASSERT_TRUE(WaitFor([&] { return c.State().panes[1].text == "<Saving Camera 2>"; }));
  EXPECT_TRUE(c.State().panes[1].icon.starts_with("IDB_STATE_SAVE_"));

  // A second control on the same server cannot open its store.
  platform::RecordingUiSink otherUi;
  // A second control on the same server fails with one message.
  auto other = CreateControl("http://" + sim.address() + "/", {}, otherUi, 640, 480, {});
  ASSERT_TRUE(other);
  ASSERT_TRUE(WaitFor([&] { return other->State().phase == SessionPhase::Failed; }));
  EXPECT_EQ(otherUi.MessageTexts(), std::vector<std::string>{"You have already connected this server."});
  other->Destroy();

  // The same call again switches recording off.
  EXPECT_EQ(Call("JS_Record", {2}), 0);
  EXPECT_FALSE(c.State().cameras[1].recording);
  c.Destroy();
  // The manual switch is kept in the session settings file.
  bool settings = false;
  // Read after Destroy, so the control has finished writing its settings.
  for (const auto& e : std::filesystem::recursive_directory_iterator(home_.path()))
    settings |= e.path().extension() == ".wscf";
  EXPECT_TRUE(settings);
}

}  // namespace
}  // namespace qv::control

namespace qv::control {
namespace {

TEST_F(ControlTest, PresetsNeedPreCamSet) {
  QvsimVideo sim({"--cameras", "2"});
  // Without PreCamSet TRUE, the presets of cameras, frame interval and rotation are all ignored.
  Make(sim, {{"PreCamSet", "FALSE"}, {"CamSrc1", "true"}, {"FrameInterval", "25"}, {"RotateStart", "TRUE"}});
  EXPECT_EQ(OnStates(), (std::vector<bool>{false, false}));
  EXPECT_EQ(Call("JS_GetFrameInterval"), 0);
  EXPECT_FALSE(control_->State().rotating);
}

TEST_F(ControlTest, ARememberedLoginServesTheNextControl) {
  QvsimVideo sim({"--cameras", "1", "--require-login"});
  platform::LoginAnswer login;
  login.user = "guest";
  login.password = "guest";
  login.remember = true;
  // The login dialog will answer guest/guest and ask to remember it.
  ui_.ScriptLogin(login);
  Make(sim, {});
  control_->Destroy();
  ASSERT_EQ(ui_.Calls().size(), 1u);  // the login dialog, once
  EXPECT_TRUE(std::holds_alternative<platform::LoginCall>(ui_.Calls()[0]));

  platform::RecordingUiSink second;
  auto again = CreateControl("http://" + sim.address() + "/", {}, second, 640, 480, {});
  ASSERT_TRUE(again);
  ASSERT_TRUE(WaitFor([&] { return again->State().phase != SessionPhase::Starting; }));
  EXPECT_EQ(again->State().phase, SessionPhase::Running);
  // No dialog: the second control used the remembered login.
  EXPECT_TRUE(second.Calls().empty());
  again->Destroy();
}

}  // namespace
}  // namespace qv::control

namespace qv::control {
namespace {

TEST_F(ControlTest, ACameraWhoseScheduleHoldsIsRecordedWhileOff) {
  // Camera 1 records "[Always]", from the session settings file of the server (serial
  // 00:1E:2F:3A:4B:5C: id 3A4B5C) in the configuration folder of module 0.
  record::SessionSettings settings;
  // A default condition counts as Always, checked on the next line.
  settings.cameras[0].record.conditions.push_back(record::CQvCondition{});
  ASSERT_TRUE(settings.cameras[0].record.conditions[0].IsAlways());
  std::filesystem::create_directories(home_.path() / "Config-0");
  // Saved before the control starts, so it finds the schedule while it starts.
  ASSERT_TRUE(record::SaveSessionSettings(home_.path() / "Config-0" / "3A4B5C.wscf", settings));
  QvsimVideo sim({"--cameras", "2", "--fps", "30"});
  auto& c = Make(sim, {});
  EXPECT_EQ(OnStates(), (std::vector<bool>{false, false}));
  ASSERT_TRUE(WaitFor([&] { return RecordedBytes(home_.path()) > 20000; }));
  const auto streams = Requests(sim, "qvstream.cgi");
  ASSERT_FALSE(streams.empty());
  // Camera 1 is streamed though its window is off, for its recording.
  EXPECT_NE(streams[0].find("CameraId=1&"), std::string::npos) << streams[0];
  c.Destroy();
}

}  // namespace
}  // namespace qv::control

namespace qv::control {
namespace {

TEST_F(ControlTest, CamerasWithoutTheViewRightAreNeitherSwitchedNorRotatedTo) {
  // The user "guest" may view cameras 1 and 3 (entries of module 0: camera index in bits 4-7).
  QvsimVideo sim({"--cameras", "4", "--fps", "30", "--user-rights", "0x0001", "0x0021"});
  auto& c = Make(sim, {{"UserID", "guest"}, {"UserPWD", "guest"}, {"PreCamSet", "TRUE"}, {"CamSrc1", "true"},
                       {"CamSrc2", "true"}, {"CamSrc3", "true"}, {"DwellTime", "1"}, {"RotateStart", "TRUE"}});
  EXPECT_TRUE(c.State().rotating);
  EXPECT_EQ(OnStates(), (std::vector<bool>{true, false, false, false}));
  ASSERT_TRUE(WaitFor([&] { return OnStates() == std::vector<bool>{false, false, true, false}; }, 3000ms));
  EXPECT_EQ(Call("JS_RotateStop"), 0);
  EXPECT_EQ(OnStates(), (std::vector<bool>{true, false, true, false}));  // the slots the user may view
  // Cameras 2 and 4 lack the view right, so switching them refuses with -1.
  EXPECT_EQ(Call("JS_CamOnOff", {2, 1}), -1);
  EXPECT_EQ(Call("JS_CamOnOff", {4, 1}), -1);
  const auto toolbar = c.State().toolbar;
  EXPECT_TRUE(toolbar[1].visible);
  // The second toolbar entry stays visible but disabled; the third is enabled.
  EXPECT_FALSE(toolbar[1].enabled);
  EXPECT_TRUE(toolbar[2].enabled);
}

}  // namespace
}  // namespace qv::control

namespace qv::control {
namespace {

// A camera recording that holds the control's thread in its first schedule check, which the
// control makes while it starts (after the preset cameras were switched on, before it returns),
// until `open` is called: the stream delivers pictures meanwhile.
class Gate {
 public:
  // Sets open_ under the lock before waking, so a Wait that starts later returns at once.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    // The predicate also covers an Open that came before Wait and spurious wakeups.
    cv_.wait_for(lock, 10s, [&] { return open_; });  // a limit only for a control that never asks
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class HeldStartRecorder final : public SessionRecorder {
 public:
  explicit HeldStartRecorder(Gate& gate) : gate_(gate) {}
  std::unique_ptr<CameraRecording> MakeCameraRecording(int index, const std::string&, net::CLiveSession&) override {
    // Only camera index 0 gets a recording; the others get none.
    if (index != 0) return nullptr;
    class Held final : public CameraRecording {
     public:
      explicit Held(Gate& gate) : gate_(gate) {}
      Verdict Decide(net::PoolBlock, std::size_t) override { return {}; }
      bool ToggleManual() override { return false; }
      bool manual() const override { return false; }
      // Holds the control's thread until the face opens the gate.
      void CheckSchedule(const std::tm&) override { gate_.Wait(); }

     private:
      Gate& gate_;
    };
    return std::make_unique<Held>(gate_);
  }
  std::optional<std::filesystem::path> CurrentFolder() const override { return std::nullopt; }

 private:
  Gate& gate_;
};

// A face takes pictures only when the events announce them, as the host and the headless
// control do: a picture announced while the control was still starting must be announced again
// once the control can hand it out, or the camera is never shown.
TEST_F(ControlTest, PicturesAnnouncedWhileTheControlStartsAreAnnouncedAgainOnceItRuns) {
  QvsimVideo sim({"--cameras", "2", "--fps", "30"});
  Gate gate;
  ControlOptions options;
  options.openRecorder = [&gate](int, const net::ServerInfo&) -> Result<std::unique_ptr<SessionRecorder>> {
    return std::unique_ptr<SessionRecorder>(std::make_unique<HeldStartRecorder>(gate));
  };
  options.receiveTimeoutMs = 2000;
  // Built directly rather than through Make: Make waits for Running, which cannot come while the
  // gate holds the start.
  control_ = CreateControl("http://" + sim.address() + "/live.html", {{"PreCamSet", "TRUE"}, {"CamSrc1", "true"}},
                           ui_, 800, 600, std::move(options));
  ASSERT_TRUE(control_);
  std::atomic<int> shown{0};
  std::thread face([&] {
    std::vector<uint8_t> jpeg;
    PictureInfo info;
    // Pop blocks until an event comes or the queue closes; Destroy closes it, which ends this loop
    // so join returns.
    while (auto event = control_->Events().Pop()) {
      if (const auto* ready = std::get_if<PictureReady>(&*event)) {
        if (ready->camera == 1 && control_->TakePicture(1, jpeg, info)) {
          ++shown;
          control_->PictureShown(1);
        }
        gate.Open();  // the first announcement came while the control held in its start
      }
    }
  });
  // Three shown pictures prove that announcements went on after the start was released.
  const bool pictures = WaitFor([&] { return shown >= 3; }, 5000ms);
  control_->Destroy();
  face.join();
  // Checked only after join, so the face thread no longer touches shown or the control.
  EXPECT_TRUE(pictures) << shown << " pictures shown";
}

}  // namespace
}  // namespace qv::control
