// Relay outputs and the beep: reading the state of both generations with every message, the
// manual release, and the per-frame automatic control.
#include <gtest/gtest.h>

#include "common/frame_record.h"
#include "device_test_support.h"
#include "mirado/device/device_messages.h"
#include "mirado/device/relay.h"

namespace qv::device {
namespace {

// ParseNewerRelayPage checks the page against the output count the server reported. DOCOUNT may be
// written in hex or decimal. A count that differs (4 on the page against 2 reported) gives no bits
// and an inconsistency text naming both numbers. The config-read error line refuses the page even
// when valid keys follow it. Statuses map as on the PTZ page: 401 to the login message, 404 and
// 400 to the missing-page message, and other failures to the failed-page message.
TEST(Relay, NewerServerPageAnswers) {
  struct Case {
    int status;
    const char* body;
    int outputs;
    std::optional<uint32_t> bits;
    std::string message;
  };
  const Case cases[] = {
      {200, "DOCOUNT=4\r\nDO_DATA=0x05\r\n", 4, 0x05, ""},
      {200, "DOCOUNT=0x4\r\nDO_DATA=5\r\n", 4, 5, ""},
      {200, "DOCOUNT=4\r\nDO_DATA=0x05\r\n", 2, std::nullopt,
       "DO count inconsistency.\n\n(qvsysget.cgi) says MaxDoNo is 2.\n\n(qvdioget.asp) says MaxDoNo is 4"},
      {200, "DO_DATA=0x05\r\n", 4, std::nullopt, std::string(msg::kDoCountBad)},
      {200, "DOCOUNT=4\r\n", 4, std::nullopt, std::string(msg::kDoDataBad)},
      {200, "NvcpCfgFileRead() error\r\nDOCOUNT=4\r\nDO_DATA=1\r\n", 4, std::nullopt, std::string(msg::kRelayNotBuiltIn)},
      {401, "", 4, std::nullopt, std::string(msg::kLoginChanged)},
      {404, "", 4, std::nullopt, std::string(msg::kDioPageMissing)},
      {400, "", 4, std::nullopt, std::string(msg::kDioPageMissing)},
      {503, "", 4, std::nullopt, std::string(msg::kDioPageFailed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.body) + " status " + std::to_string(c.status));
    const RelayRead r = ParseNewerRelayPage(c.status, c.body, c.outputs);
    EXPECT_EQ(r.bits, c.bits);
    EXPECT_EQ(r.message, c.message);
  }
  // The older page uses the DoCount and DoData keys, and a 404 gives no bits whatever the body
  // holds.
  EXPECT_EQ(ParseOlderRelayPage(200, "DoCount=2\r\nDoData=0x03\r\n").bits, 3u);
  EXPECT_EQ(ParseOlderRelayPage(404, "DoData=0x03\r\n").bits, std::nullopt);
}

// With outputs 1 and 3 on (0x05), releasing output 3 first reads the state, then sends 0x01, which
// clears only bit 2; ReleaseRelay returns 0. Each generation reads its own state page but both set
// outputs through the same qvdoctr.cgi path.
TEST(Relay, ReleaseClearsOnlyThatOutput) {
  struct Case {
    uint32_t cgi;
    const char* statePath;
    const char* state;
  };
  const Case cases[] = {{0x300, "/asp-get/qvdioget.asp", "DOCOUNT=6\r\nDO_DATA=0x05\r\n"},
                        {0x200, "/cgi-bin/qvdioget.cgi", "DoCount=6\r\nDoData=0x05\r\n"}};
  for (const Case& c : cases) {
    test::ScriptedServer s(c.cgi);
    s.transport.Reply(c.statePath, 200, c.state);
    s.transport.Reply("/cgi-bin/qvdoctr.cgi", 200, "OK\r\n");
    EXPECT_EQ(ReleaseRelay(s.server, 3), 0);
    const auto requests = s.transport.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], "/cgi-bin/qvdoctr.cgi?ServerId=0&DoData=0x01&QvCgiVer=0x0001");
  }
}

// The server reported 2 outputs but the page says 4, so ReleaseRelay returns -1 after the single
// read and shows the inconsistency text. Releasing output 7 returns -1 as well.
TEST(Relay, InconsistentCountRefusesManualControl) {
  test::ScriptedServer s(0x300, 0, 2);
  s.transport.Reply("/asp-get/qvdioget.asp", 200, "DOCOUNT=4\r\nDO_DATA=0x01\r\n");
  EXPECT_EQ(ReleaseRelay(s.server, 1), -1);
  EXPECT_EQ(s.transport.Requests().size(), 1u);  // nothing set
  EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{
                                     "DO count inconsistency.\n\n(qvsysget.cgi) says MaxDoNo is 2.\n\n(qvdioget.asp) "
                                     "says MaxDoNo is 4"});
  EXPECT_EQ(ReleaseRelay(s.server, 7), -1);
}

// A frame header whose inputs byte is `inputs`.
std::array<uint8_t, kFrameHeaderSize> Header(uint8_t inputs) {
  // The header is zeroed so that only the inputs byte can make a condition true.
  std::array<uint8_t, kFrameHeaderSize> h{};
  h[frame_offset::kInputs] = inputs;
  return h;
}

// Inputs are numbered from 1: input 1 sets bit 0 of onMask, and input 2 sets bit 1.
record::CQvCondition InputOpen(int input) {
  record::CQvCondition c;
  c.onMask = 1u << (input - 1);
  return c;
}

// The fixture wires CAlarmControl's hooks to records: pane updates are appended to panes, each
// beep adds to beeps, and relay bits go through SetRelays to the scripted control page, which
// always answers OK. The capability has one bit per output, so 6 outputs give 0x3F and 2 give
// 0x03.
struct AlarmFixture {
  explicit AlarmFixture(int outputs = 6) : s(0x300, 0, outputs) {
    s.transport.Reply("/cgi-bin/qvdoctr.cgi", 200, "OK\r\n");
    control = std::make_unique<CAlarmControl>(
        outputs, AlarmHooks{[this](int pane, std::string text, int code) { panes.push_back({pane, text, code}); },
                            [this] { ++beeps; }, [this](uint32_t bits) { SetRelays(s.server, bits); }});
    control->SetCapability((1u << outputs) - 1);
  }
  // Only requests that set outputs are kept, so tests can ignore any state reads.
  std::vector<std::string> SetRequests() {
    std::vector<std::string> out;
    for (const auto& r : s.transport.Requests())
      if (r.starts_with("/cgi-bin/qvdoctr.cgi")) out.push_back(r);
    return out;
  }
  test::ScriptedServer s;
  std::unique_ptr<CAlarmControl> control;
  struct Pane {
    int pane;
    std::string text;
    int code;
  };
  std::vector<Pane> panes;
  int beeps = 0;
  std::tm now{};
};

// Input 1 turns output 1 on at 1000 ms, and the same state at 1100 ms sends nothing. At 5000 ms
// input 1 is off, but output 1 stays on because it is within its 10 s hold; by 11100 ms the hold
// has run out. Output 3 has no hold, so it drops as soon as input 2 clears. Output 2 has a
// condition, but controlMask 0x05 excludes it. The result is three set requests: 0x01, 0x05 and
// 0x00.
TEST(Relay, FramesDriveOutputsWithHoldAndOneRequestPerChange) {
  AlarmFixture f;
  AlarmSettings a;
  a.controlMask = 0x05;  // outputs 1 and 3
  a.relayConditions[0] = {InputOpen(1)};
  a.relayConditions[2] = {InputOpen(2)};
  a.relayConditions[1] = {InputOpen(1)};  // output 2 is masked off: never driven
  a.holdSeconds[0] = 10;
  f.control->SetSettings(a);
  struct Step {
    uint8_t inputs;
    int64_t ms;
    uint32_t active;
    const char* text;
  };
  const Step steps[] = {
      {0x00, 0, 0x00, "DO STATUS"},
      {0x01, 1000, 0x01, "DO1 ACT"},
      {0x01, 1100, 0x01, "DO1 ACT"},         // unchanged: nothing sent
      {0x00, 5000, 0x01, "DO1 ACT"},         // held for 10 s
      {0x02, 6000, 0x05, "DO1 ACT DO3 ACT"},
      {0x00, 11100, 0x00, "DO STATUS"},      // hold of output 1 ran out; output 3 has none
  };
  for (const Step& st : steps) {
    const auto h = Header(st.inputs);
    f.control->EvaluateRelays(h.data(), f.now, st.ms, false);
    EXPECT_EQ(f.control->activeMask(), st.active) << st.ms;
    EXPECT_EQ(f.control->relayText(), st.text) << st.ms;
  }
  EXPECT_EQ(f.SetRequests(), (std::vector<std::string>{"/cgi-bin/qvdoctr.cgi?ServerId=0&DoData=0x01&QvCgiVer=0x0001",
                                                       "/cgi-bin/qvdoctr.cgi?ServerId=0&DoData=0x05&QvCgiVer=0x0001",
                                                       "/cgi-bin/qvdoctr.cgi?ServerId=0&DoData=0x00&QvCgiVer=0x0001"}));
  // The pane hears of each change of the text, no more.
  ASSERT_EQ(f.panes.size(), 3u);
  // There are three pane updates, one per change of the text; the repeated "DO1 ACT" steps add
  // none.
  EXPECT_EQ(f.panes[0].pane, kPaneRelay);
  EXPECT_EQ(f.panes[1].text, "DO1 ACT DO3 ACT");
}

// With controlMask 0x3F, no input conditions and the camera-alarm flag true, every output the
// capability allows goes on. Two outputs give 0x03, and after SetCapability(0x02) only 0x02 is
// left.
TEST(Relay, CameraAlarmDrivesOutputsTheServerHas) {
  AlarmFixture f(2);
  AlarmSettings a;
  a.controlMask = 0x3F;
  f.control->SetSettings(a);
  const auto h = Header(0);
  f.control->EvaluateRelays(h.data(), f.now, 0, true);
  EXPECT_EQ(f.control->activeMask(), 0x03u);  // outputs beyond the server's two are left alone
  f.control->SetCapability(0x02);
  f.control->EvaluateRelays(h.data(), f.now, 10, true);
  EXPECT_EQ(f.control->activeMask(), 0x02u);
}

// Beep with a 2 s hold: it is off while quiet at 0 ms, and input 1 turns it on at 100 ms. At 1500
// ms it is still within the hold, and by 2200 ms the hold has run out. The beep hook has run twice
// by then, and the beep pane gets only the on and off texts with their codes.
TEST(Relay, BeepStatusAndTones) {
  AlarmFixture f;
  AlarmSettings a;
  a.controlMask = kMaskBeepBit;
  a.beepConditions = {InputOpen(1)};
  a.beepHoldSeconds = 2;
  f.control->SetSettings(a);
  const auto quiet = Header(0), alarm = Header(1);
  f.control->EvaluateBeep(quiet.data(), f.now, 0, false);
  EXPECT_FALSE(f.control->beepOn());
  f.control->EvaluateBeep(alarm.data(), f.now, 100, false);
  f.control->EvaluateBeep(quiet.data(), f.now, 1500, false);  // held
  f.control->EvaluateBeep(quiet.data(), f.now, 2200, false);  // ran out
  EXPECT_FALSE(f.control->beepOn());
  EXPECT_EQ(f.beeps, 2);
  ASSERT_EQ(f.panes.size(), 2u);
  EXPECT_EQ(f.panes[0].pane, kPaneBeep);
  EXPECT_EQ(f.panes[0].text, "<BEEP ACT!>");
  EXPECT_EQ(f.panes[0].code, kBeepOnCode);
  EXPECT_EQ(f.panes[1].text, "BEEP STATUS");
  EXPECT_EQ(f.panes[1].code, kBeepOffCode);
  // Not allowed by the mask: nothing at all.
  a.controlMask = 0;
  // With controlMask 0 the beep bit is clear, so even an alarm frame with the camera-alarm flag
  // set produces no beep.
  f.control->SetSettings(a);
  f.control->EvaluateBeep(alarm.data(), f.now, 3000, true);
  EXPECT_EQ(f.beeps, 2);
}

}  // namespace
}  // namespace qv::device
