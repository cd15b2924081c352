// PTZ: the head check of both server generations with every message, the two weight clamps,
// the keypad and the stored form of the weight settings.
#include <gtest/gtest.h>

#include "device_test_support.h"
#include "mirado/device/device_messages.h"
#include "mirado/device/ptz.h"

namespace qv::device {
namespace {

// Each case feeds ParseNewerPtzPage a status and a body for one module and camera. The module
// picks which PTZINSTFLAGn key is read and the camera picks a bit of it, so 0x0005 gives cameras 0
// and 2 but not camera 1. A count of 0 or a device id of -1 reads as no head and shows no message,
// while a missing count or device key gives its own message. Status 401 maps to the login message,
// 404 and 400 to the missing-page message, and 500 or 0 to the failed-page message.
TEST(Ptz, NewerServerPageAnswers) {
  struct Case {
    int status;
    const char* body;
    int module, camera;
    bool installed;
    std::string_view message;
  };
  const Case cases[] = {
      {200, "PTZINSTCOUNT=1\r\nPTZDEVICEID=1\r\nPTZINSTFLAG2=0x0005\r\n", 2, 0, true, ""},
      {200, "PTZINSTCOUNT=1\r\nPTZDEVICEID=1\r\nPTZINSTFLAG2=0x0005\r\n", 2, 1, false, ""},
      {200, "PTZINSTCOUNT=1\r\nPTZDEVICEID=1\r\nPTZINSTFLAG2=0x0005\r\n", 2, 2, true, ""},
      // The flag of another module does not count for this one.
      {200, "PTZINSTCOUNT=1\r\nPTZDEVICEID=1\r\nPTZINSTFLAG0=0x0005\r\n", 2, 0, false, msg::kPtzFlagBad},
      {200, "PTZINSTCOUNT=0\r\nPTZDEVICEID=1\r\nPTZINSTFLAG0=0x3F\r\n", 0, 0, false, ""},
      {200, "PTZDEVICEID=1\r\nPTZINSTFLAG0=0x3F\r\n", 0, 0, false, msg::kPtzCountBad},
      {200, "PTZINSTCOUNT=1\r\nPTZINSTFLAG0=0x3F\r\n", 0, 0, false, msg::kPtzDeviceBad},
      {200, "PTZINSTCOUNT=1\r\nPTZDEVICEID=-1\r\nPTZINSTFLAG0=0x3F\r\n", 0, 0, false, ""},
      {200, "PTZINSTCOUNT=2\r\nPTZDEVICEID=3\r\nPTZINSTFLAG0=63\r\n", 0, 5, true, ""},
      {401, "", 0, 0, false, msg::kLoginChanged},
      {404, "", 0, 0, false, msg::kPtzPageMissing},
      {400, "", 0, 0, false, msg::kPtzPageMissing},
      {500, "", 0, 0, false, msg::kPtzPageFailed},
      {0, "", 0, 0, false, msg::kPtzPageFailed},
  };
  for (const Case& c : cases) {
    // The trace joins body, status and camera so that a failing row can be told apart from other
    // rows with the same body.
    SCOPED_TRACE(std::string(c.body) + " status " + std::to_string(c.status) + " camera " + std::to_string(c.camera));
    const PtzAnswer a = ParseNewerPtzPage(c.status, c.body, c.module, c.camera);
    EXPECT_EQ(a.installed, c.installed);
    EXPECT_EQ(a.message, c.message);
  }
}

// The older page tests one bit of PtzInstallFlag per camera in the same way, but vendor ids 0, 99
// and 100 all count as no head. A body missing either key counts as no head too.
TEST(Ptz, OlderServerPageAnswers) {
  struct Case {
    const char* body;
    int camera;
    bool installed;
  };
  const Case cases[] = {
      {"PtzVenderId=1\r\nPtzInstallFlag=0x05\r\n", 2, true},  {"PtzVenderId=1\r\nPtzInstallFlag=0x05\r\n", 1, false},
      {"PtzVenderId=0\r\nPtzInstallFlag=0x3F\r\n", 0, false}, {"PtzVenderId=99\r\nPtzInstallFlag=0x3F\r\n", 0, false},
      {"PtzVenderId=100\r\nPtzInstallFlag=0x3F\r\n", 0, false}, {"PtzInstallFlag=0x3F\r\n", 0, false},
      {"PtzVenderId=7\r\n", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const PtzAnswer a = ParseOlderPtzPage(c.body, c.camera);
    EXPECT_EQ(a.installed, c.installed);
    // The older parser is expected to leave the message empty for every one of these bodies,
    // whatever the answer.
    EXPECT_EQ(a.message, "");
  }
}

// On a 0x300 server, IsPtzInstalled first reads module 0's relay page and then the PTZ page. A 404
// from the PTZ page shows the missing-page message once and returns false. The request list fixes
// that order and shows that the PTZ path carries no query.
TEST(Ptz, NotFoundShowsTheUpgradeMessageAndCountsAsNoHead) {
  test::ScriptedServer s(0x300);
  s.transport.Reply("/asp-get/qvdioget.asp", 200, "DOCOUNT=2\r\nDO_DATA=0x00\r\n");
  s.transport.Reply("/asp-get/qvptzget.asp", 404, "");
  EXPECT_FALSE(IsPtzInstalled(s.server, 0));
  EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{std::string(msg::kPtzPageMissing)});
  EXPECT_EQ(s.transport.Requests(),
            (std::vector<std::string>{"/asp-get/qvdioget.asp?QvModId=0", "/asp-get/qvptzget.asp"}));
}

// Module 3's relay page answers with the config-read error line, and that alone refuses with the
// not-built-in message. No PTZ request is made, even though the scripted PTZ reply would say a
// head is installed.
TEST(Ptz, RemoteModuleIsRefusedBeforeThePtzPage) {
  test::ScriptedServer s(0x310, 3);
  s.transport.Reply("/asp-get/qvdioget.asp", 200, "NvcpCfgFileRead() error\r\n");
  s.transport.Reply("/asp-get/qvptzget.asp", 200, "PTZINSTCOUNT=1\r\nPTZDEVICEID=1\r\nPTZINSTFLAG3=0x3F\r\n");
  EXPECT_FALSE(IsPtzInstalled(s.server, 0));
  EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{std::string(msg::kPtzNotBuiltIn)});
  EXPECT_EQ(s.transport.Requests(), std::vector<std::string>{"/asp-get/qvdioget.asp?QvModId=3"});
}

// A 0x200 server skips the relay page and asks the CGI page with ServerId and QvCgiVer. Flag 0x02
// has only bit 1 set, so camera 1 has a head and camera 0 does not, and no message is shown.
TEST(Ptz, OlderServerAsksTheCgiPage) {
  test::ScriptedServer s(0x200, 1);
  s.transport.Reply("/cgi-bin/qvptzget.cgi", 200, "PtzVenderId=1\r\nPtzInstallFlag=0x02\r\n");
  EXPECT_TRUE(IsPtzInstalled(s.server, 1));
  EXPECT_FALSE(IsPtzInstalled(s.server, 0));
  EXPECT_TRUE(s.ui.MessageTexts().empty());
  EXPECT_EQ(s.transport.Requests()[0], "/cgi-bin/qvptzget.cgi?ServerId=1&QvCgiVer=0x0001");
}

// "far up" has factor 3: slider 5 gives 15, and slider 6 gives 18, which is cut to 15. "far left"
// with slider 2 gives 6, and slider 0 gives 0, which is raised to 1. PtzId=2 is the camera
// argument. Each case builds a fresh server so the request list holds only that one press.
TEST(Ptz, WeightClamps) {
  // Page: the slider times the button's factor, within 1..15.
  struct PageCase {
    const char* button;
    int slider;
    const char* request;
  };
  const PageCase page[] = {
      {"far up", 5, "/cgi-bin/qvptzctr.cgi?ServerId=0&PtzId=2&PtzCmd=8&Weight=15&QvCgiVer=0x0001"},
      {"far up", 6, "/cgi-bin/qvptzctr.cgi?ServerId=0&PtzId=2&PtzCmd=8&Weight=15&QvCgiVer=0x0001"},
      {"far left", 2, "/cgi-bin/qvptzctr.cgi?ServerId=0&PtzId=2&PtzCmd=4&Weight=6&QvCgiVer=0x0001"},
      {"upper right", 0, "/cgi-bin/qvptzctr.cgi?ServerId=0&PtzId=2&PtzCmd=9&Weight=1&QvCgiVer=0x0001"},
      {"Device Power OFF", 5, "/cgi-bin/qvptzctr.cgi?ServerId=0&PtzId=2&PtzCmd=p&Weight=5&QvCgiVer=0x0001"},
  };
  for (const PageCase& c : page) {
    test::ScriptedServer s(0x300);
    s.transport.Reply("/cgi-bin/qvptzctr.cgi", 200, "OK\r\n");
    const PtzButton* b = FindPtzButton(c.button);
    ASSERT_NE(b, nullptr) << c.button;
    EXPECT_TRUE(PressPtzButton(s.server, 2, *b, c.slider));
    EXPECT_EQ(s.transport.Requests(), std::vector<std::string>{c.request});
  }
  // The scripting method: 1..20.
  const std::pair<int, int> script[] = {{0, 1}, {25, 20}, {20, 20}, {-3, 1}, {7, 7}};
  // Values below 1 become 1 and values above 20 become 20: 0 and -3 give 1, 25 gives 20, while 20
  // and 7 pass unchanged.
  for (auto [weight, sent] : script) EXPECT_EQ(ClampScriptWeight(weight), sent) << weight;
}

// Pressing "centre" is expected to send no request and return false. Pressing "up" does send one
// request, but no reply is scripted for the control page, and that missing reply also makes the
// press false.
TEST(Ptz, CentreSendsNothingAndAFailedRequestIsFalse) {
  test::ScriptedServer s(0x300);
  EXPECT_FALSE(PressPtzButton(s.server, 1, *FindPtzButton("centre"), 5));
  EXPECT_TRUE(s.transport.Requests().empty());
  EXPECT_FALSE(PressPtzButton(s.server, 1, *FindPtzButton("up"), 5));  // no reply
  EXPECT_EQ(s.transport.Requests().size(), 1u);
}

TEST(Ptz, KeypadNamesAndLetters) {
  std::string letters;
  // A button with letter 0 is written as '.', so the string fixes the order of all 21 buttons and
  // shows which ones have no letter.
  for (const PtzButton& b : PtzButtons()) letters += b.letter ? b.letter : '.';
  EXPECT_EQ(letters, "7894.61238462IONFASPp");
  EXPECT_EQ(PtzButtons().size(), 21u);
  EXPECT_EQ(FindPtzButton("far up")->factor, 3);
  EXPECT_EQ(FindPtzButton("up")->factor, 1);
  // Names are matched exactly as given, so "Zoom in" finds no button.
  EXPECT_EQ(FindPtzButton("Zoom in"), nullptr);
}

// The 20-byte stored form is compared whole. The fields 12, 2 and 7 appear as little-endian 32-bit
// words at offsets 8, 12 and 16, and a 19-byte span decodes to nullopt. A default CPtzInfo holds
// {15, 3, 5}. ApplyPtzPage(applied, 9, 2, 10) yields {10, 2, 9}, so the first and third arguments
// land in the third and first fields.
TEST(Ptz, StoredFormAndPageApply) {
  const CPtzInfo info{12, 2, 7};
  const auto bytes = EncodePtzInfo(info);
  const std::array<uint8_t, 20> expected = {0xB3, 0xA2, 0x31, 0x01, 0, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(DecodePtzInfo(bytes), info);
  EXPECT_EQ(DecodePtzInfo(std::span(bytes).first(19)), std::nullopt);
  CPtzInfo applied;
  EXPECT_EQ(applied, (CPtzInfo{15, 3, 5}));
  ApplyPtzPage(applied, 9, 2, 10);
  EXPECT_EQ(applied, (CPtzInfo{10, 2, 9}));
}

}  // namespace
}  // namespace qv::device
