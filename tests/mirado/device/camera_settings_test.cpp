// Camera picture settings, the root login of older servers, and the numeric fields of the pages.
#include <gtest/gtest.h>

#include "device_test_support.h"
#include "mirado/device/camera_settings.h"
#include "mirado/device/device_messages.h"
#include "mirado/device/page_fields.h"

namespace qv::device {
namespace {

// The reply body of a settings read: CRLF-separated Name=Value lines, with the name quoted and
// size and quality in hex.
constexpr const char* kCamera1 =
    "CamName=\"Door 1\"\r\nColor=1\r\nSize=0x02\r\nQuality=0x05\r\nHue=3\r\nSaturation=4\r\nContrast=5\r\n"
    "Brightness=6\r\n";

TEST(CameraSettings, ParsesTheEightValues) {
  const auto s = ParseCameraSettings(kCamera1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->camName, "Door 1");
  EXPECT_EQ(s->color, 1);
  EXPECT_EQ(s->size, 2u);
  EXPECT_EQ(s->quality, 5u);
  EXPECT_EQ(s->hue, 3);
  EXPECT_EQ(s->saturation, 4);
  EXPECT_EQ(s->contrast, 5);
  EXPECT_EQ(s->brightness, 6);
  // Save is not in the reply and defaults to NO.
  EXPECT_EQ(s->save, "NO");
  // The parse fails when fewer than the eight values are present or when CamName is not quoted.
  EXPECT_FALSE(ParseCameraSettings("CamName=\"x\"\r\nColor=1\r\n"));
  EXPECT_FALSE(ParseCameraSettings("CamName=x\r\nColor=1\r\nSize=0\r\nQuality=0\r\nHue=0\r\nSaturation=0\r\n"
                                   "Contrast=0\r\nBrightness=0\r\n"));
}

TEST(CameraSettings, RootLoginOfAnOlderServer) {
  struct Case {
    const char* name;
    int readStatus;  // 0: no reply
    int writeStatus;
    std::string password;
    RootLoginResult result;
    std::string_view message;
    std::size_t requests;
  };
  // requests counts what reached the transport. A refused or missing read stops after one request,
  // and a 36-character password is refused before any request is sent.
  const Case cases[] = {
      {"authorized", 200, 200, "secret", RootLoginResult::kAuthorized, msg::kAuthorized, 2},
      {"204 reads too", 204, 200, "secret", RootLoginResult::kAuthorized, msg::kAuthorized, 2},
      {"refused", 401, 200, "wrong", RootLoginResult::kInvalid, msg::kInvalidPassword, 1},
      {"write refused", 200, 401, "secret", RootLoginResult::kInvalid, msg::kInvalidPassword, 2},
      {"no reply", 0, 200, "secret", RootLoginResult::kInvalid, msg::kInvalidPassword, 1},
      {"too long", 200, 200, std::string(36, 'p'), RootLoginResult::kTooLong, msg::kPasswordTooLong, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0x200 makes this an older server; the second argument appears as ServerId=1 in the requests.
    test::ScriptedServer s(0x200, 1);
    if (c.readStatus) s.transport.Reply("/cgi-bin/qvcamget.cgi", c.readStatus, kCamera1);
    s.transport.Reply("/cgi-admin/qvcamset.cgi", c.writeStatus, "OK\r\n");
    EXPECT_EQ(RootLogin(s.server, c.password), c.result);
    EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{std::string(c.message)});
    ASSERT_EQ(s.transport.Requests().size(), c.requests);
    if (c.requests >= 1) {
      // The read is made as root with the given password. After it, the same values are written
      // back with Save=NO added, and Contrast comes before Saturation in the query.
      EXPECT_EQ(s.transport.Requests()[0], "/cgi-bin/qvcamget.cgi?ServerId=1&CameraId=1&QvCgiVer=0x0001");
      EXPECT_EQ(s.transport.logins[0], (Credentials{"root", c.password}));
    }
    if (c.requests == 2) {
      EXPECT_EQ(s.transport.Requests()[1],
                "/cgi-admin/qvcamset.cgi?ServerId=1&CameraId=1&CamName=Door%201&Color=1&Size=0x02&Quality=0x05&Hue=3"
                "&Contrast=5&Saturation=4&Brightness=6&Save=NO&QvCgiVer=0x0001");
    }
    const bool root = c.result == RootLoginResult::kAuthorized;
    const Credentials expected = root ? Credentials{"root", c.password} : Credentials{"guest", "guest"};
    // Only an authorized login leaves root on the server; every other result ends with
    // guest/guest.
    EXPECT_EQ(s.server.login, expected);
  }
}

TEST(CameraSettings, RootLoginAgainOrOnANewerServer) {
  test::ScriptedServer old(0x200);
  old.server.login = {"root", "x"};
  // An existing root login sends nothing and shows only its own message.
  EXPECT_EQ(RootLogin(old.server, "x"), RootLoginResult::kAlreadyRoot);
  EXPECT_EQ(old.ui.MessageTexts(), std::vector<std::string>{"You already are root !!!"});
  test::ScriptedServer newer(0x300);
  EXPECT_EQ(RootLogin(newer.server, "x"), RootLoginResult::kNewerServer);
  EXPECT_EQ(newer.ui.MessageTexts(), std::vector<std::string>{"Bug: You should prevent this dialog show up."});
  EXPECT_TRUE(newer.transport.Requests().empty());
}

TEST(PageFields, RefusedValuesWarnAndFallBackToTheLowerBound) {
  struct Case {
    const char* text;
    FieldRange range;
    int value;
    const char* message;  // "" when accepted
  };
  const Case cases[] = {
      {"6", kAlarmFramesRange, 0, "This value range is from 0 to 5"},  // "Pre-Alarm" 6
      {"5", kAlarmFramesRange, 5, ""},
      {"1.5", kAlarmFramesRange, 0, "You must use integer."},
      {"16", kIntervalRange, 0, "This value range is from 0 to 15"},
      {"30", kHoldSecondsRange, 30, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::RecordingUiSink ui;
    // A refused value shows one Warn message and returns the range's lower bound with ok false. A
    // decimal such as 1.5 is refused as a non-integer.
    const FieldValue v = CheckField(c.text, c.range, ui);
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.ok, std::string(c.message).empty());
    const auto calls = ui.Calls();
    if (v.ok) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      const auto& m = std::get<platform::MessageCall>(calls[0]);
      EXPECT_EQ(m.text, c.message);
      EXPECT_EQ(m.caption, "Warn");
    }
  }
}

}  // namespace
}  // namespace qv::device
