/*
 * Tests the server description query, the login rounds and the camera name query against `qvsim
 * video`, and the refused-reply messages against nginx serving hand-written pages. The pure
 * helpers that decode a rights word and read key=value replies are tested on fixed input. Each
 * query gets its own RecordingNetUi, so its `messages` hold only what that query showed and its
 * `logins` script only that query's dialogs. `Requested` reads the simulator's request log to
 * prove that a page was or was not asked for.
 */
#include "mirado/net/server_info.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mirado/net/kv_reply.h"
#include "mirado/net/messages.h"
#include "net_test_support.h"

namespace qv::net {
namespace {

using test::QvsimVideo;
using test::RecordingNetUi;

// True when any logged request line starts with `prefix`; the log keeps only the first line of
// each request.
bool Requested(const QvsimVideo& sim, std::string_view prefix) {
  const auto lines = sim.Requests();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

TEST(ServerInfo, NewerServerGivesRightsNameAndOperatingSystem) {
  // Kernel 0x301 puts the simulator above 0x300, so its rights and name pages are asked for; 0x2FF
  // below shows the other branch.
  QvsimVideo sim({"--cameras", "3", "--server-name", "Gate house", "--standard", "PAL", "--kernel", "0x301"});
  ASSERT_NE(sim.port(), 0);
  struct Case {
    const char* user;
    const char* password;
    CameraRights rights;
    bool root;
  };
  // The rights differ between the simulator's two users: root gets every camera in all four slots,
  // guest gets every camera in the first slot, camera mask 0x1 in the second, and nothing in the
  // last two.
  const Case cases[] = {
      {"root", "root", {kAllCameras, kAllCameras, kAllCameras, kAllCameras}, true},
      {"guest", "guest", {kAllCameras, 0x1, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    RecordingNetUi ui;
    auto r = QueryServerInfo({sim.address(), 0, 2000}, Login{c.user, c.password, {}}, ui);
    ASSERT_TRUE(r) << r.error().message;
    const ServerInfo& info = r->info;
    EXPECT_EQ(info.model, 0x0104u);
    EXPECT_EQ(info.kernelVersion, 0x301u);
    EXPECT_EQ(info.osType, "LINUX");
    EXPECT_EQ(info.cameraCount, 3);
    EXPECT_EQ(info.inputCount, 4);
    EXPECT_EQ(info.outputCount, 2);
    EXPECT_EQ(info.videoStandard, "PAL");
    EXPECT_EQ(info.serialNumber, "00:1E:2F:3A:4B:5C");
    // The server id is the last three bytes of the serial with the colons dropped:
    // "00:1E:2F:3A:4B:5C" gives "3A4B5C".
    EXPECT_EQ(info.serverId, "3A4B5C");
    EXPECT_EQ(info.timeZone, "GMT+09");
    EXPECT_EQ(info.serverName, "Gate house");
    EXPECT_EQ(info.rights, c.rights);
    EXPECT_EQ(info.rootLogin, c.root);
    // A successful query shows nothing to the user.
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST(ServerInfo, OlderServerIsNotAskedForRightsOrName) {
  QvsimVideo sim({"--kernel", "0x2FF"});
  ASSERT_NE(sim.port(), 0);
  RecordingNetUi ui;
  // An empty Login with "user:password@" in front of the address makes the query use the address's
  // credentials.
  auto r = QueryServerInfo({"guest:guest@" + sim.address(), 0, 0}, Login{}, ui);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->login.user, "guest");  // the login in the address is used
  EXPECT_EQ(r->info.osType, "");
  // The name page is not asked of an older server, so the name stays the default.
  EXPECT_EQ(r->info.serverName, "QuvaSCOPE");
  EXPECT_EQ(r->info.rights, (CameraRights{kAllCameras, kAllCameras, 0, 0}));
  EXPECT_FALSE(Requested(sim, "/asp-get/"));
  // For this kernel the name of port 1 comes out as "Camera 2", the port index plus one, while the
  // log checked above shows no /asp-get/ request.
  EXPECT_EQ(QueryCameraName(sim.address(), r->login, 0, 1, r->info.kernelVersion, ui), "Camera 2");
}

TEST(ServerInfo, LoginRoundsAfter401) {
  // Every request needs credentials, so an empty Login gets a 401 and starts the dialog rounds.
  QvsimVideo sim({"--require-login"});
  ASSERT_NE(sim.port(), 0);
  const std::string invalid(msg::kInvalidIdOrPassword), failed(msg::kAuthenticationFailed);
  struct Case {
    const char* what;
    std::vector<LoginAnswer> answers;
    bool ok;
    std::vector<std::string> messages;
  };
  // The third field is false here; only the accepted answer sets it, and that case expects
  // `toRemember` to carry its password.
  const LoginAnswer wrong{"root", "nope", false};
  // Each wrong answer shows one invalid-id message, and the end shows the failure message. With
  // six answers scripted, four invalid messages and one failure appear and the query fails, so the
  // sixth answer, root/root, is never used.
  const Case cases[] = {
      {"second answer right", {wrong, {"guest", "guest", true}}, true, {invalid}},
      {"dismissed", {}, false, {failed}},
      {"five wrong answers", {wrong, wrong, wrong, wrong, wrong, {"root", "root", false}}, false,
       {invalid, invalid, invalid, invalid, failed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingNetUi ui;
    // RecordingNetUi hands the answers out in order and dismisses the dialog once they are used
    // up, so an empty list is an immediate dismissal.
    ui.logins = c.answers;
    auto r = QueryServerInfo({sim.address(), 0, 0}, Login{}, ui);
    EXPECT_EQ(r.ok(), c.ok);
    EXPECT_EQ(ui.messages, c.messages);
    if (r) {
      EXPECT_EQ(r->login.user, "guest");
      ASSERT_TRUE(r->toRemember);
      EXPECT_EQ(r->toRemember->password, "guest");
    }
  }
}

// Runs one nginx per test; tests are skipped rather than failed where nginx cannot start.
class ServerInfoPages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!nginx_.ok()) GTEST_SKIP() << "nginx did not start";
  }
  Result<ServerQueryResult> Query(const std::string& sysget, RecordingNetUi& ui) {
    // An empty `sysget` writes no page, so nginx answers 404; any other text replaces the page
    // from an earlier call in the same test.
    if (!sysget.empty()) nginx_.Put("/cgi-bin/qvsysget.cgi", sysget);
    // Uses the credentials nginx demands under /cgi-bin/, so these requests pass its Basic
    // authorisation.
    return QueryServerInfo({"127.0.0.1:" + std::to_string(nginx_.port()), 0, 0}, Login{"root", "secret", {}}, ui);
  }
  test::Nginx nginx_;
};

TEST_F(ServerInfoPages, RefusedRepliesShowTheirMessages) {
  RecordingNetUi ui;
  // Three refusals in a row: no page, a page without Model=, and a camera count of 0. Each adds
  // exactly one message, in that order.
  EXPECT_FALSE(Query("", ui));  // no page: 404
  EXPECT_FALSE(Query("KernelVersion=0x100\r\nSupportCameraCount=2\r\n", ui));
  EXPECT_FALSE(Query("Model=3\r\nKernelVersion=0x100\r\nSupportCameraCount=0\r\n", ui));
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0], "HTTP ERROR CODE : 404");
  // The CGI failure message embeds the request path with its query and the start of the reply's
  // status line.
  EXPECT_TRUE(ui.messages[1].starts_with("CGI failed \n\n [duze] may not working now. \n\n/cgi-bin/qvsysget.cgi?"
                                         "ServerId=0&QvCgiVer=0x0001 \n\nHTTP/1.1 200 OK"));
  EXPECT_TRUE(ui.messages[2].starts_with("Max Camera Number is 0.\n\nIt means that 'Video Relay'"));
}

TEST_F(ServerInfoPages, NewerServerWithOldPagesAsksForAnUpgrade) {
  RecordingNetUi ui;
  // Only the server page exists; the user page stays a 404.
  nginx_.Put("/asp-get/qvsvrget.asp", "NAME=\"x\"\r\n");
  auto r = Query("Model=3\r\nKernelVersion=0x300\r\nOsType=Other\r\nSupportCameraCount=2\r\n", ui);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->info.osType, "Other");
  // With the user page missing the rights stay empty, and the name stays the default even though a
  // server page is present. The two upgrade messages appear in the order user page, then server
  // page.
  EXPECT_EQ(r->info.rights, CameraRights{});
  EXPECT_EQ(r->info.serverName, "QuvaSCOPE");
  EXPECT_EQ(ui.messages, (std::vector<std::string>{std::string(msg::kUpgradeUsrGet), std::string(msg::kUpgradeSvrGet)}));
}

TEST(ServerInfo, CameraNamesComeFromTheCameraPage) {
  // The simulator gets two camera names, so port 0 is "Front door" and port 1 is "Yard".
  QvsimVideo sim({"--camera-name", "Front door", "--camera-name", "Yard"});
  ASSERT_NE(sim.port(), 0);
  RecordingNetUi ui;
  EXPECT_EQ(QueryCameraName(sim.address(), {}, 0, 1, 0x300, ui), "Yard");
  // An unknown port gets a 404 and falls back to "CAM " plus the port number as given, not plus
  // one.
  EXPECT_EQ(QueryCameraName(sim.address(), {}, 0, 5, 0x300, ui), "CAM 5");  // no such camera: 404
  // The tab ends the query in the logged line, so this prefix cannot also match a longer PortId
  // such as 10.
  EXPECT_TRUE(Requested(sim, "/asp-get/qvcamget.asp?QvModId=0&PortId=1\t"));
}

TEST(Rights, EntriesForThisServerGrantPerCamera) {
  struct Case {
    uint32_t property[4];
    int server;
    CameraRights expected;
  };
  const Case cases[] = {
      {{0x0141, 0, 0, 0}, 1, {0x10, 0, 0, 0}},                   // camera 5 view
      {{0x0063, 0, 0, 0}, 0, {kAllCameras, kAllCameras, 0, 0}},  // every camera, view and PTZ
      {{0x0141, 0, 0, 0}, 0, {}},                                // another server's entry
      {{0xFF00, 0, 0, 0}, 3, {kAllCameras, kAllCameras, kAllCameras, kAllCameras}},
      {{0x02240000, 0, 0, 0x0208'0000}, 2, {0, 0, 0x4, 0x1}},    // high halves: entries 1 and 7
  };
  // Each case decodes four property words for one server index; an entry naming another index
  // grants nothing.
  for (const auto& c : cases) EXPECT_EQ(DecodeRights(c.property, c.server), c.expected);
}

TEST(KeyValueReply, ValuesAreReadByKey) {
  // The reply mixes a mixed-case hex number, a decimal number, a quoted serial, a quoted value
  // with inner quotes, and a last value whose quote never closes and which has no CRLF.
  const std::string_view reply =
      "Model=0x01Af\r\nKernelVersion=768\r\nSerialNo=\"00:1E:2F:3A:4B:5C\"\r\nA=\"say \"hi\"\"\r\nB=\"open";
  EXPECT_EQ(ReadNumber(reply, "Model="), 0x1AFu);
  EXPECT_EQ(ReadNumber(reply, "KernelVersion="), 768u);
  EXPECT_EQ(ReadNumber(reply, "Missing="), std::nullopt);
  // A quoted value is not read as a number.
  EXPECT_EQ(ReadNumber(reply, "SerialNo="), std::nullopt);
  // The last argument caps the length: 17 takes the whole serial, 5 only its first five
  // characters.
  EXPECT_EQ(ReadQuoted(reply, "SerialNo=", QuoteEnd::QuoteCrLf, 17), "00:1E:2F:3A:4B:5C");
  EXPECT_EQ(ReadQuoted(reply, "SerialNo=", QuoteEnd::QuoteCrLf, 5), "00:1E");
  // QuoteCrLf ends only at a quote followed by CRLF, so inner quotes are kept; Quote ends at the
  // first quote after the opening one.
  EXPECT_EQ(ReadQuoted(reply, "A=", QuoteEnd::QuoteCrLf, 64), "say \"hi\"");
  EXPECT_EQ(ReadQuoted(reply, "A=", QuoteEnd::Quote, 64), "say ");
  // An unclosed quote reads to the end of the reply.
  EXPECT_EQ(ReadQuoted(reply, "B=", QuoteEnd::Quote, 64), "open");
  // The raw text up to the line end, with no number parsing.
  EXPECT_EQ(ReadLine(reply, "Model=", 16), "0x01Af");
  EXPECT_EQ(ServerIdFromSerial("00:1E:2F:3A:4B:5C"), "3A4B5C");
  // A serial too short to hold three more bytes gives an empty id.
  EXPECT_EQ(ServerIdFromSerial("00:1E"), "");
}

}  // namespace
}  // namespace qv::net
