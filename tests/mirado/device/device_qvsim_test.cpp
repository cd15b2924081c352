// The device commands against the simulated video server: every request byte as it arrives, and
// the state the commands leave on the server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/platform/recording_ui_sink.h"
#include "mirado/device/camera_settings.h"
#include "mirado/device/device_messages.h"
#include "mirado/device/ptz.h"
#include "mirado/device/relay.h"
#include "net_test_support.h"

namespace qv::device {
namespace {

// qvsim video with a raw request log; the device server of the given generation on it.
struct SimServer {
  // Members are initialized in declaration order: dir exists before raw is built from it, and raw
  // exists before sim starts with the log option. ui is built before transport, which uses it.
  explicit SimServer(std::vector<std::string> options, uint32_t cgi, Credentials login = {"guest", "guest"})
      : raw(dir.path() / "raw.log"), sim(WithRawLog(options, raw)) {
    transport = std::make_unique<NetTransport>(sim.address(), ui);
    server.transport = transport.get();
    server.ui = &ui;
    server.cgiVersion = cgi;
    // Two outputs, matching the --outputs 2 most tests pass to the simulator.
    server.outputCount = 2;
    server.login = std::move(login);
  }
  static std::vector<std::string> WithRawLog(std::vector<std::string> o, const std::filesystem::path& raw) {
    o.insert(o.end(), {"--raw-log", raw.string()});
    return o;
  }
  // The request heads received so far, each exactly as it arrived.
  std::vector<std::string> Heads() const {
    std::ifstream in(raw, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> heads;
    const std::string text = all.str();
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find("\r\n\r\n", at);
      if (end == std::string::npos) break;
      heads.push_back(text.substr(at, end + 4 - at));
      at = end + 4;
    }
    return heads;
  }
  // An empty string on failure makes the callers' find checks fail.
  std::string State() {
    auto reply = transport->Get("/qvsim/state", {});
    return reply ? reply->body : "";
  }
  net::test::TempDir dir;
  std::filesystem::path raw;
  net::test::QvsimVideo sim;
  platform::RecordingUiSink ui;
  std::unique_ptr<NetTransport> transport;
  DeviceServer server;
};

// Builds a head byte for byte: request line, Host, Keep-Alive, Basic authorization only when
// given, then the closing blank line.
std::string Get(const std::string& target, const std::string& auth) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n" +
         (auth.empty() ? "" : "Authorization: Basic " + auth + "\r\n") + "\r\n";
}

constexpr const char* kGuest = "Z3Vlc3Q6Z3Vlc3Q=";  // guest:guest
constexpr const char* kRoot = "cm9vdDpyb290";       // root:root

TEST(DeviceOnQvsim, NewerServerPtzAndRelays) {
  // PTZ mask 0x5 sets bits 0 and 2, so camera 0 has PTZ and camera 1 does not; server id 2 appears
  // as ServerId=2.
  SimServer s({"--ptz-cameras", "0x5", "--outputs", "2", "--server-id", "2"}, 0x300);
  ASSERT_NE(s.sim.port(), 0);
  s.server.moduleNumber = 2;
  EXPECT_TRUE(IsPtzInstalled(s.server, 0));
  EXPECT_FALSE(IsPtzInstalled(s.server, 1));
  // Far up on camera 1 with 5 is sent as PtzCmd=8 and Weight=15, and the server records it as
  // Ptz1=8,15,1.
  EXPECT_TRUE(PressPtzButton(s.server, 1, *FindPtzButton("far up"), 5));
  ASSERT_TRUE(SetRelays(s.server, 0x03));
  // ReleaseRelay re-reads the DIO page and then clears relay 1, bit 0 of the 0x03 set before,
  // leaving 0x02. It returns 0.
  EXPECT_EQ(ReleaseRelay(s.server, 1), 0);
  // Each PTZ check reads the DIO page before the PTZ page. On this newer server every request goes
  // with guest credentials.
  const std::vector<std::string> expected = {
      Get("/asp-get/qvdioget.asp?QvModId=2", kGuest),
      Get("/asp-get/qvptzget.asp", kGuest),
      Get("/asp-get/qvdioget.asp?QvModId=2", kGuest),
      Get("/asp-get/qvptzget.asp", kGuest),
      Get("/cgi-bin/qvptzctr.cgi?ServerId=2&PtzId=1&PtzCmd=8&Weight=15&QvCgiVer=0x0001", kGuest),
      Get("/cgi-bin/qvdoctr.cgi?ServerId=2&DoData=0x03&QvCgiVer=0x0001", kGuest),
      Get("/asp-get/qvdioget.asp?QvModId=2", kGuest),
      Get("/cgi-bin/qvdoctr.cgi?ServerId=2&DoData=0x02&QvCgiVer=0x0001", kGuest),
  };
  EXPECT_EQ(s.Heads(), expected);
  const std::string state = s.State();
  EXPECT_NE(state.find("DoData=0x02\r\n"), std::string::npos) << state;
  EXPECT_NE(state.find("Ptz1=8,15,1\r\n"), std::string::npos) << state;
  EXPECT_TRUE(s.ui.MessageTexts().empty());
}

TEST(DeviceOnQvsim, OlderServerPagesAndRootLogin) {
  SimServer s({"--cgi-version", "0x200", "--ptz-cameras", "0x2", "--outputs", "2", "--root-password", "root"}, 0x200,
              {});
  ASSERT_NE(s.sim.port(), 0);
  EXPECT_TRUE(IsPtzInstalled(s.server, 1));
  EXPECT_EQ(*ReadRelayState(s.server), 0u);
  EXPECT_EQ(RootLogin(s.server, "wrong"), RootLoginResult::kInvalid);
  EXPECT_EQ(RootLogin(s.server, "root"), RootLoginResult::kAuthorized);
  EXPECT_EQ(s.server.login, (Credentials{"root", "root"}));
  const std::vector<std::string> expected = {
      Get("/cgi-bin/qvptzget.cgi?ServerId=0&QvCgiVer=0x0001", ""),
      Get("/cgi-bin/qvdioget.cgi?ServerId=0&QvCgiVer=0x0001", ""),
      Get("/cgi-bin/qvcamget.cgi?ServerId=0&CameraId=1&QvCgiVer=0x0001", "cm9vdDp3cm9uZw=="),  // root:wrong
      Get("/cgi-bin/qvcamget.cgi?ServerId=0&CameraId=1&QvCgiVer=0x0001", kRoot),
      Get("/cgi-admin/qvcamset.cgi?ServerId=0&CameraId=1&CamName=Camera%201&Color=1&Size=0x02&Quality=0x05&Hue=0"
          "&Contrast=0&Saturation=0&Brightness=0&Save=NO&QvCgiVer=0x0001",
          kRoot),
  };
  EXPECT_EQ(s.Heads(), expected);
  EXPECT_EQ(s.ui.MessageTexts(), (std::vector<std::string>{"Invalid password!", "Authorized!"}));
  // The written-back defaults end up in the server state with Save=NO.
  EXPECT_NE(s.State().find("Camera1=Camera 1,1,0x02,0x05,0,0,0,0,NO\r\n"), std::string::npos);
}

TEST(DeviceOnQvsim, CameraSettingsWriteChangesTheServer) {
  SimServer s({}, 0x300, {"root", "root"});
  ASSERT_NE(s.sim.port(), 0);
  // Reads as root, changes three fields, writes them back, and reads again to see the change
  // stored.
  auto read = ReadCameraSettings(s.server, 2, s.server.login);
  ASSERT_TRUE(read.ok()) << read.error().message;
  read->camName = "Back door";
  read->brightness = 7;
  read->save = "YES";
  EXPECT_TRUE(WriteCameraSettings(s.server, 2, *read, s.server.login));
  auto again = ReadCameraSettings(s.server, 2, s.server.login);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->camName, "Back door");
  EXPECT_EQ(again->brightness, 7);
  // An ordinary user may not write.
  EXPECT_FALSE(WriteCameraSettings(s.server, 2, *read, {"guest", "guest"}));
}

TEST(DeviceOnQvsim, PageFailuresShowTheirMessages) {
  struct Case {
    std::vector<std::string> options;
    std::string_view message;
  };
  // Each option makes the PTZ check fail with one distinct message.
  const Case cases[] = {
      {{"--missing-page", "/asp-get/qvptzget.asp"}, msg::kPtzPageMissing},
      {{"--remote-module"}, msg::kPtzNotBuiltIn},
  };
  for (const Case& c : cases) {
    SimServer s(c.options, 0x300);
    ASSERT_NE(s.sim.port(), 0);
    EXPECT_FALSE(IsPtzInstalled(s.server, 0));
    EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{std::string(c.message)});
  }
  // The system page reports 2 outputs and the DIO page 4. ReleaseRelay refuses with -1 and a
  // message naming both counts.
  SimServer counts({"--outputs", "2", "--dio-count", "4"}, 0x300);
  EXPECT_EQ(ReleaseRelay(counts.server, 1), -1);
  EXPECT_EQ(counts.ui.MessageTexts(),
            std::vector<std::string>{
                "DO count inconsistency.\n\n(qvsysget.cgi) says MaxDoNo is 2.\n\n(qvdioget.asp) says MaxDoNo is 4"});
}

}  // namespace
}  // namespace qv::device
