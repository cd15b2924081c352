/*
 * Tests the HTTP client helpers: how requests are formatted and size-checked, how CgiQuery and
 * PageQuery read replies, how CloseGracefully ends a connection, how host specs and server
 * addresses are parsed, and how CGI paths are built. Scripted replies come from a OneShotServer,
 * which answers one connection with fixed bytes and records the request it got. The NginxTest
 * cases use a real local server that protects every page with Basic authorisation. A result
 * greater than zero is a byte count, and the kErr constants report failures.
 */
#include "mirado/net/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "mirado/net/cgi_paths.h"
#include "mirado/net/host_spec.h"
#include "mirado/net/messages.h"
#include "net_test_support.h"

namespace qv::net {
namespace {

using test::Nginx;
using test::OneShotServer;

// An empty user and an empty password give no Authorization line, but either one alone still adds
// it. The port 8080 never appears in the Host line.
TEST(Request, CarriesTheAuthorisationLineOnlyWhenAUserOrPasswordIsSet) {
  struct Case {
    const char* user;
    const char* password;
    const char* expected;
  };
  const Case cases[] = {
      {"", "", "GET /p HTTP/1.1\r\nHost: 10.0.0.1\r\nConnection: Keep-Alive\r\n\r\n"},
      {"", "pw", "GET /p HTTP/1.1\r\nHost: 10.0.0.1\r\nConnection: Keep-Alive\r\nAuthorization: Basic OnB3\r\n\r\n"},
      {"root", "pass", "GET /p HTTP/1.1\r\nHost: 10.0.0.1\r\nConnection: Keep-Alive\r\n"
                       "Authorization: Basic cm9vdDpwYXNz\r\n\r\n"},
      {"u", "", "GET /p HTTP/1.1\r\nHost: 10.0.0.1\r\nConnection: Keep-Alive\r\nAuthorization: Basic dTo=\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + ":" + c.password);
    // The target fields are host, port, path, user and password, in that order. This is the same
    // order the NginxTest Target helper fills.
    auto text = FormatRequest({"10.0.0.1", 8080, "/p", c.user, c.password});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.expected);
  }
}

TEST(Request, RefusesFieldsAndTextsThatDoNotFitTheirAreas) {
  // 66 bytes of "user:password" encode to 88 characters: the longest that fits 112 bytes.
  EXPECT_TRUE(BuildBasicAuthorization("Authorization", std::string(30, 'u'), std::string(35, 'p')));
  // One more user character makes 67 bytes, which encode to 92 characters and no longer fit.
  EXPECT_FALSE(BuildBasicAuthorization("Authorization", std::string(31, 'u'), std::string(35, 'p')));
  // Entry 0 checks the edge from the passing side: a 19-character host fits and a 20-character
  // host does not. A 1024-character path is refused outright. A 991-character path fits its own
  // field, but the whole request would be too long. A 36-character user is refused even with no
  // password.
  const RequestTarget refused[] = {
      {"100.100.100.100.100", 80, "/", "", ""},  // 19 characters: fits
      {"1000.100.100.100.100", 80, "/", "", ""},
      {"1.2.3.4", 80, "/" + std::string(1023, 'a'), "", ""},
      {"1.2.3.4", 80, "/" + std::string(990, 'a'), "", ""},  // path fits, the request does not
      {"1.2.3.4", 80, "/", std::string(36, 'u'), ""},
  };
  EXPECT_TRUE(FormatRequest(refused[0]));
  // The loop starts at 1 so that the fitting host in entry 0 is skipped.
  for (std::size_t i = 1; i < std::size(refused); ++i) {
    SCOPED_TRACE(i);
    auto r = FormatRequest(refused[i]);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, -1);
    // SendRequest reports failure for every target that FormatRequest refuses.
    EXPECT_EQ(SendRequest(refused[i]).ok(), false);
  }
}

TEST(Request, IsSentAsFormedAndTheHostHeaderHasNoPort) {
  // The reply is returned byte for byte, so the expected result below is the whole of this text.
  OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  std::vector<char> buf(256);
  const int n = CgiQuery("/cgi-bin/qvsysget.cgi?ServerId=0&QvCgiVer=0x0001", "127.0.0.1", server.port(), "", "", buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(n)),
            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  // Request() waits for the server thread to finish, so the text it returns is complete. The Host
  // line carries only the address, even though the server listens on a non-default port.
  EXPECT_EQ(server.Request(),
            "GET /cgi-bin/qvsysget.cgi?ServerId=0&QvCgiVer=0x0001 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Connection: Keep-Alive\r\n\r\n");
}

// Each result is the header length plus the announced body, traced from the replies below. With no
// Content-Length, reading stops at the blank line: 17 + 11 + 2 = 30. A length of 0 keeps only the
// header, which is 46 bytes. Spaces after the colon are allowed, and bytes past the announced
// length are dropped: 40 + 3 = 43. In the last case the header is 39 bytes plus a 10-byte body,
// which makes 49 and is more than the 45-byte buffer.
TEST(CgiQuery, ReadsByContentLength) {
  struct Case {
    const char* reply;
    std::size_t capacity;
    int expected;       // result
    std::string kept;   // bytes the result covers
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\nbody without length", 256, 30, "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"},
      {"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", 256, 46, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nContent-Length:   3\r\n\r\nabcdef", 256, 43, "HTTP/1.1 200 OK\r\nContent-Length:   3\r\n\r\nabc"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 45, kErrTooLarge, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    OneShotServer server(c.reply);
    std::vector<char> buf(c.capacity);
    const int n = CgiQuery("/x", "127.0.0.1", server.port(), "", "", buf);
    EXPECT_EQ(n, c.expected);
    // Kept bytes are only compared for successful results. An error code has nothing to compare.
    if (n > 0) {
      EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(n)), c.kept);
    }
  }
}

TEST(CgiQuery, ReportsMissingBufferRefusedConnectionAndBrokenReply) {
  std::vector<char> buf(64);
  // An empty buffer is reported as kErrNoBuffer, whatever port is given.
  EXPECT_EQ(CgiQuery("/x", "127.0.0.1", 1, "", "", std::span<char>()), kErrNoBuffer);
  // Nothing listens on a FreePort number, so the connection is refused. That refusal is reported
  // as kErrReceive.
  EXPECT_EQ(CgiQuery("/x", "127.0.0.1", test::FreePort(), "", "", buf), kErrReceive);
  // The server announces 50 body bytes but sends 5 and then closes. The short body is also
  // reported as kErrReceive.
  OneShotServer broken("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort");
  std::vector<char> big(256);
  EXPECT_EQ(CgiQuery("/x", "127.0.0.1", broken.port(), "", "", big), kErrReceive);
}

// The quick server closes right after replying, so the close ends long before its 5000 ms limit
// and leaves the socket invalid. The slow server holds the connection for 3000 ms, and the 200 ms
// limit must still end the close well before then.
TEST(CloseGracefully, EndsWhenThePeerClosesAndIsBoundedWhenItDoesNot) {
  OneShotServer quick("HTTP/1.1 200 OK\r\n\r\n");
  auto s = SendRequest({"127.0.0.1", quick.port(), "/", "", ""});
  ASSERT_TRUE(s);
  auto start = std::chrono::steady_clock::now();
  CloseGracefully(*s, 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_FALSE(s->valid());

  OneShotServer slow("HTTP/1.1 200 OK\r\n\r\n", 3000);  // keeps the connection open
  auto held = SendRequest({"127.0.0.1", slow.port(), "/", "", ""});
  ASSERT_TRUE(held);
  start = std::chrono::steady_clock::now();
  CloseGracefully(*held, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

// SetUp skips the whole test when the server could not start. The 5000-byte page is larger than
// the 1024-byte buffers used below.
class NginxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!nginx_.ok()) GTEST_SKIP() << "nginx did not start";
    nginx_.Put("/cgi-bin/qvsysget.cgi", "Model=0x0103\r\nSupportCameraCount=4\r\n");
    nginx_.Put("/asp-get/qvsvrget.asp", "SVRNAME=\"Gate\"\r\n");
    nginx_.Put("/cgi-bin/big.cgi", std::string(5000, 'x'));
  }
  RequestTarget Target(std::string path, std::string user, std::string password) {
    return {"127.0.0.1", nginx_.port(), std::move(path), std::move(user), std::move(password)};
  }
  Nginx nginx_;
};

// Only the login written to the server's password file passes. Every other login gets 401, and the
// 401 reply itself still comes back with a positive length.
TEST_F(NginxTest, CgiQueryPassesBasicAuthorisationOnlyWithTheRightLogin) {
  struct Case {
    const char* user;
    const char* password;
    int status;
  };
  const Case cases[] = {{"root", "secret", 200}, {"root", "wrong", 401}, {"", "", 401}, {"admin", "secret", 401}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + ":" + c.password);
    std::vector<char> buf(1024);
    const int n = CgiQuery(Target("/cgi-bin/qvsysget.cgi?ServerId=0&QvCgiVer=0x0001", c.user, c.password), buf);
    ASSERT_GT(n, 0);
    const std::string_view reply(buf.data(), static_cast<std::size_t>(n));
    EXPECT_EQ(ReplyStatus(reply), c.status);
    if (c.status == 200) {
      EXPECT_TRUE(reply.ends_with("\r\n\r\nModel=0x0103\r\nSupportCameraCount=4\r\n"));
    }
  }
}

TEST_F(NginxTest, CgiQueryRefusesAReplyLargerThanTheBuffer) {
  std::vector<char> buf(1024);
  EXPECT_EQ(CgiQuery(Target("/cgi-bin/big.cgi", "root", "secret"), buf), kErrTooLarge);
  std::vector<char> large(8192);
  // The result includes the header, so it is more than the 5000-byte body.
  EXPECT_GT(CgiQuery(Target("/cgi-bin/big.cgi", "root", "secret"), large), 5000);
}

// A keep-alive server does not close after replying. The read must therefore end on
// Content-Length, and the 3-second bound shows that it does not wait for the connection to close.
TEST_F(NginxTest, PageQueryEndsWithTheAnnouncedBodyOnAKeepAliveServer) {
  test::RecordingNetUi ui;
  std::vector<char> buf(1024);
  const auto start = std::chrono::steady_clock::now();
  const PageServer server{"127.0.0.1:" + std::to_string(nginx_.port()), "root", "secret"};
  const PageReply reply = PageQuery(server, "/asp-get/qvsvrget.asp", buf, ui);
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(std::string_view(buf.data(), reply.length).ends_with("SVRNAME=\"Gate\"\r\n"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(PageQuery({server.address, "root", "bad"}, "/asp-get/qvsvrget.asp", buf, ui).status, 401);
  // Neither success nor a 401 shows any message to the user.
  EXPECT_TRUE(ui.messages.empty());
}

// An empty address shows kNoIpAddress and a name that cannot be resolved shows kParsingUrl. Both
// are answered with status 400. The 2000-byte reply never ends its header, so it cannot fit the
// 1024-byte buffer and also gives 400.
TEST(PageQuery, ShowsTheAddressMessagesAndAnswers400) {
  test::RecordingNetUi ui;
  std::vector<char> buf(1024);
  EXPECT_EQ(PageQuery({"", "", ""}, "/asp-get/qvsvrget.asp", buf, ui).status, 400);
  EXPECT_EQ(PageQuery({"no-such-host.invalid:80", "", ""}, "/asp-get/qvsvrget.asp", buf, ui).status, 400);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{std::string(msg::kNoIpAddress), std::string(msg::kParsingUrl)}));
  OneShotServer full(std::string(2000, 'H'));
  EXPECT_EQ(PageQuery({"127.0.0.1:" + std::to_string(full.port()), "", ""}, "/", buf, ui).status, 400);
}

// The port defaults to 80. A login is taken only from the form user:password@. The name localhost
// resolves to 127.0.0.1.
TEST(HostSpec, ParsesLoginHostAndPort) {
  struct Case {
    const char* text;
    const char* host;
    int port;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"192.168.0.5:8080", "192.168.0.5", 8080, "", ""},
      {"192.168.0.5", "192.168.0.5", 80, "", ""},
      {"root:pw@10.1.2.3:81", "10.1.2.3", 81, "root", "pw"},
      {"root@10.1.2.3:81", "10.1.2.3", 81, "", ""},  // no ':' before the '@': no login
      {"localhost:8080", "127.0.0.1", 8080, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto spec = ParseHostSpec(c.text);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->host, c.host);
    EXPECT_EQ(spec->port, c.port);
    EXPECT_EQ(spec->user, c.user);
    EXPECT_EQ(spec->password, c.password);
  }
  // These are refused: a name that does not resolve, a port that is not a number, port 0, a port
  // above 65535, oversized or 999 octets, an empty spec, three or five parts, and a leading minus.
  for (const char* bad : {"no-such-host.invalid", "1.2.3.4:http", "1.2.3.4:0", "1.2.3.4:70000",
                          "11111.22222.33333.44444", "", "999.1.1.1:80", "1.2.3", "1.2.3.4.5", "-1.2.3.4"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseHostSpec(bad));
  }
  // Without the resolver: a name passes, an address that is none does not.
  EXPECT_TRUE(CheckHostSpec("no-such-host.invalid:80"));
  EXPECT_TRUE(CheckHostSpec("root:pw@10.1.2.3:81"));
  const auto invalid = CheckHostSpec("999.1.1.1:80");
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.error().message.find("is not an IPv4 address"), std::string::npos) << invalid.error().message;
}

TEST(ServerAddress, ComesFromProxyPropertyOrPage) {
  struct Case {
    const char* property;
    const char* location;
    ProxyChoice proxy;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"NULL", "http://10.0.0.7/live/index.html", {}, "10.0.0.7"},
      {"null", "http://10.0.0.7:8080", {}, "10.0.0.7:8080"},
      {"192.168.0.5:8080", "http://10.0.0.7/", {}, "192.168.0.5:8080"},
      {"http://cam.example/x", "http://10.0.0.7/", {}, "cam.example"},
      {"NULL", "file:///tmp/page.html", {}, std::nullopt},
      {"NULL", "http://", {}, ""},
      {"NULL", "http://10.0.0.7/", {true, "https=1.1.1.1:443;http=10.9.9.9:3128;ftp=x"}, "10.9.9.9:3128"},
      {"NULL", "http://10.0.0.7/", {true, "10.9.9.9:3128"}, "10.0.0.7"},  // no "http=": no proxy
      {"NULL", "http://10.0.0.7/", {false, "http=10.9.9.9:3128"}, "10.0.0.7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " " + c.location);
    EXPECT_EQ(FindServerAddress(c.property, c.location, c.proxy), c.expected);
  }
}

// AppKey is printed as 0x followed by eight hex digits. RelayControlPath keeps only the low byte,
// so 0x101 becomes 0x01. The camera name is percent-encoded: a space becomes %20 and & becomes
// %26. Size and Quality are printed with two hex digits.
TEST(CgiPaths, AreFormattedAsTheServerExpects) {
  EXPECT_EQ(StreamPath(2, 0x29, "1,3,4", 10),
            "/cgi-bin/qvstream.cgi?ServerId=2&AppKey=0x00000029&CameraId=1,3,4&PauseTime=10&QvCgiVer=0x0001");
  EXPECT_EQ(StreamCameraControlPath(0, 0x4823, 1234, "Add", "2"),
            "/cgi-bin/qvstctr.cgi?ServerId=0&AppKey=0x00004823&DaemonId=1234&Action=Add&CameraId=2&QvCgiVer=0x0001");
  EXPECT_EQ(StreamPauseControlPath(0, 1, 7, "Set", 20),
            "/cgi-bin/qvstctr.cgi?ServerId=0&AppKey=0x00000001&DaemonId=7&Action=Set&PauseTime=20&QvCgiVer=0x0001");
  EXPECT_EQ(RelayControlPath(1, 0x101), "/cgi-bin/qvdoctr.cgi?ServerId=1&DoData=0x01&QvCgiVer=0x0001");
  EXPECT_EQ(PtzCommandPath(0, 2, '8', 15), "/cgi-bin/qvptzctr.cgi?ServerId=0&PtzId=2&PtzCmd=8&Weight=15&QvCgiVer=0x0001");
  CameraSettings s{"Back door&1", 1, 0x2, 0x1f, 3, 4, 5, 6, "NO"};
  EXPECT_EQ(CameraSettingsPath(0, 3, s),
            "/cgi-admin/qvcamset.cgi?ServerId=0&CameraId=3&CamName=Back%20door%261&Color=1&Size=0x02&Quality=0x1f"
            "&Hue=3&Contrast=4&Saturation=5&Brightness=6&Save=NO&QvCgiVer=0x0001");
  // Bit i of the mask stands for camera i + 1. So 0b001101 has bits 0, 2 and 3 set and gives
  // "1,3,4", and 0b100000 gives "6".
  EXPECT_EQ(CameraList(0b001101), "1,3,4");
  EXPECT_EQ(CameraList(0), "");
  EXPECT_EQ(CameraList(0b100000), "6");
}

}  // namespace
}  // namespace qv::net
