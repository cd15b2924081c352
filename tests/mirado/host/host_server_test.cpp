// The host's network side against a real WebSocket client (Beast) and a real video server
// (qvsim video, in process): who may connect, what the host refuses, and one control's
// pictures flowing only as fast as the page acknowledges them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "common/platform/temp_home.h"
#include "mirado/host/beast.h"
#include "mirado/host/browser_message.h"
#include "mirado/host/listener.h"
#include "mirado/host/shared_state.h"
#include "host_test_support.h"
#include "tools/qvsim/video/video_server.h"

namespace qv::host {
namespace {

using nlohmann::json;

class HostServer : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = temp_.path();
    setenv("QV_HOME", home_.c_str(), 1);
    HostOptions options;
    options.port = 0;
    options.allowedOrigins = {"http://127.0.0.1:8080"};
    options.webRoot = QV_SOURCE_DIR "/mirado/web";
    state_ = std::make_shared<SharedState>(options);
    error_code ec;
    listener_ = std::make_shared<Listener>(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0), state_, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The listener bound port 0, so the real port is handed to the shared state. Tests read it
    // back there to connect and to build the host's own origin.
    state_->SetPort(listener_->port());
    listener_->Run();
    io_ = std::thread([this] { ioc_.run(); });
  }

  // Accepting and the server's io loop stop first, and its thread is joined, before sessions are
  // ended and their threads joined.
  void TearDown() override {
    listener_->Stop();
    ioc_.stop();
    if (io_.joinable()) io_.join();
    state_->EndSessions();
    state_->Join();
  }

  // A client WebSocket to "/control" sending `origin` (none when empty); throws when refused.
  std::unique_ptr<websocket::stream<tcp::socket>> Connect(const std::string& origin) {
    net::io_context& ioc = clientIoc_;
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(ioc);
    ws->next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(state_->port())));
    // The Origin header is added only when non-empty, so the "" case sends none at all.
    ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    // A declined upgrade makes handshake throw boost::system::system_error.
    ws->handshake("127.0.0.1", "/control");
    return ws;
  }

  static json ReadText(websocket::stream<tcp::socket>& ws) {
    // Binary messages (pictures) are read and thrown away until a text message arrives.
    for (;;) {
      beast::flat_buffer buffer;
      ws.read(buffer);
      if (ws.got_text()) return json::parse(beast::buffers_to_string(buffer.data()));
    }
  }

  static void Send(websocket::stream<tcp::socket>& ws, const json& message) {
    ws.text(true);
    ws.write(net::buffer(message.dump()));
  }

  platform::test::TempFolder temp_{"qv-host-server"};
  std::filesystem::path home_;
  net::io_context ioc_;
  net::io_context clientIoc_;
  std::shared_ptr<SharedState> state_;
  std::shared_ptr<Listener> listener_;
  std::thread io_;
};

TEST_F(HostServer, OnlyAllowedOriginsGetAWebSocket) {
  struct Case {
    std::string origin;
    bool allowed;
  };
  // The host's own origin uses whatever port it was given.
  const std::string own = "http://127.0.0.1:" + std::to_string(state_->port());
  const Case cases[] = {
      {own, true},
      {"http://localhost:" + std::to_string(state_->port()), true},
      {"http://127.0.0.1:8080", true},
      {"HTTP://127.0.0.1:8080/", true},
      {"http://127.0.0.1:8081", false},
      {"http://evil.example", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) {
    bool connected = false;
    try {
      Connect(c.origin);
      connected = true;
    } catch (const boost::system::system_error& e) {
      // A refusal must come as upgrade_declined, not as some other failure.
      EXPECT_EQ(e.code(), websocket::error::upgrade_declined) << c.origin;
    }
    EXPECT_EQ(connected, c.allowed) << "origin " << c.origin;
  }
}

TEST_F(HostServer, RefusesInvalidMessagesAndDropsOversizedOnes) {
  auto ws = Connect("http://127.0.0.1:8080");
  // Text that is not JSON gets an error reply, and the connection stays open for the next message.
  ws->write(net::buffer(std::string("not json")));
  EXPECT_EQ(ReadText(*ws)["type"], "error");
  Send(*ws, {{"type", "call"}, {"id", 1}, {"method", "JS_RotateStart"}, {"args", json::array()}});
  const json early = ReadText(*ws);
  EXPECT_EQ(early["type"], "error");
  EXPECT_EQ(early["text"], "create the control first");

  // The host closes a connection that sends more than a message may hold: the write itself may
  // already meet the closed connection, or the next read does.
  boost::system::error_code ec;
  // One byte over the limit.
  ws->write(net::buffer(std::string(kMaxMessageBytes + 1, ' ')), ec);
  beast::flat_buffer buffer;
  if (!ec) ws->read(buffer, ec);
  EXPECT_TRUE(ec) << "still open after an oversized message";
}

TEST_F(HostServer, ServesTheBrowserSideButNothingElse) {
  // Web files and "/" are served. Targets that climb out of the root, or name source files, get
  // 404.
  for (const auto& [target, status] : std::vector<std::pair<std::string, int>>{
           {"/ovalink.js", 200}, {"/icons/IDB_STATE_CAM1.svg", 200}, {"/", 200}, {"/../CMakeLists.txt", 404},
           {"/host/main.cpp", 404}}) {
    tcp::socket socket(clientIoc_);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(state_->port())));
    // Version 11 is HTTP/1.1.
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    EXPECT_EQ(res.result_int(), static_cast<unsigned>(status)) << target;
  }
}

TEST_F(HostServer, PreflightsOfAllowedOriginsAreAnswered) {
  for (const auto& [origin, status] : std::vector<std::pair<std::string, int>>{
           {"http://127.0.0.1:8080", 204}, {"http://192.168.1.20", 403}, {"", 403}}) {
    tcp::socket socket(clientIoc_);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(state_->port())));
    // A CORS preflight asking for private network access. An allowed origin gets 204 with its own
    // origin echoed back; any other origin, or none, gets 403.
    http::request<http::empty_body> req{http::verb::options, "/ovalink.js", 11};
    req.set(http::field::host, "127.0.0.1");
    if (!origin.empty()) req.set(http::field::origin, origin);
    req.set("Access-Control-Request-Private-Network", "true");
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    EXPECT_EQ(res.result_int(), static_cast<unsigned>(status)) << origin;
    if (status == 204) {
      EXPECT_EQ(res["Access-Control-Allow-Private-Network"], "true");
      EXPECT_EQ(res[http::field::access_control_allow_origin], origin);
    }
  }
}

TEST_F(HostServer, AControlSendsPicturesAsThePageAcknowledgesThem) {
  // The simulator runs in process, with two cameras on a free port.
  qvsim::VideoOptions o;
  o.port = 0;
  o.cameras = 2;
  o.fps = 30;
  o.cache = 4;
  qvsim::VideoServer video(o);
  std::string error;
  ASSERT_TRUE(video.Listen(error)) << error;
  std::thread videoThread([&] { video.Run(); });

  auto ws = Connect("http://127.0.0.1:8080");
  // The parameters leave only camera 2 on, as the picture checks below expect.
  Send(*ws, {{"type", "create"},
             {"url", "http://127.0.0.1:" + std::to_string(video.port()) + "/"},
             {"width", 640},
             {"height", 480},
             {"params", json::array({json::array({"ServerURL", "NULL"}), json::array({"PreCamSet", "TRUE"}),
                                     json::array({"CamSrc2", "true"})})}});
  const json created = ReadText(*ws);
  ASSERT_EQ(created["type"], "created");
  ASSERT_TRUE(created["ok"]) << created.dump();

  int pictures = 0;
  json lastState;
  // Text messages between pictures are state updates, and the newest one is kept; each binary
  // message is one picture.
  while (pictures < 5) {
    beast::flat_buffer buffer;
    ws->read(buffer);
    const auto* bytes = static_cast<const uint8_t*>(buffer.data().data());
    if (ws->got_text()) {
      const json m = json::parse(beast::buffers_to_string(buffer.data()));
      if (m["type"] == "state") lastState = m;
      continue;
    }
    // A picture's layout: byte 0 is the kind (1), byte 1 the camera, bytes 2-3 the head's length,
    // low byte first (0x2C, 0x01 gives 300), then the JSON head and the JPEG.
    ASSERT_GE(buffer.size(), 4u);
    ASSERT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2) << "only camera 2 is on";
    const std::size_t infoLength = bytes[2] | (bytes[3] << 8);
    // At least two bytes must follow the head so the JPEG's start marker can be checked.
    ASSERT_GT(buffer.size(), 4 + infoLength + 2);
    const json info = json::parse(std::string(reinterpret_cast<const char*>(bytes + 4), infoLength));
    EXPECT_GT(info["jpegWidth"].get<int>(), 0);
    EXPECT_EQ(bytes[4 + infoLength], 0xFF);  // the JPEG follows: its SOI marker
    EXPECT_EQ(bytes[5 + infoLength], 0xD8);
    ++pictures;
    // Each picture is acknowledged before the next read.
    Send(*ws, {{"type", "ack"}, {"camera", 2}});
  }
  ASSERT_TRUE(lastState.is_object());
  // The cameras array starts at camera 1, so index 1 is camera 2.
  const auto& cameras = lastState["frame"]["cameras"];
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_FALSE(cameras[0]["on"].get<bool>());
  EXPECT_TRUE(cameras[1]["on"].get<bool>());

  Send(*ws, {{"type", "call"}, {"id", 7}, {"method", "JS_OpenCameraCfg"}, {"args", json::array({0})}});
  json result;
  // ReadText skips pictures; this loop also skips state texts until the call's result arrives.
  do result = ReadText(*ws);
  while (result["type"] != "result");
  EXPECT_EQ(result["id"], 7);
  EXPECT_EQ(result["value"], -2);  // camera 0 is out of range

  // The page closes before the simulator stops, and the test joins its thread.
  ws->close(websocket::close_code::normal);
  video.Stop();
  videoThread.join();
}

}  // namespace
}  // namespace qv::host
