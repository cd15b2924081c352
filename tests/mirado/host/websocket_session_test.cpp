// A page that does not read: the session keeps only the newest picture of each camera waiting,
// never a queue of them, and what must arrive still arrives in order.
#include "mirado/host/websocket_session.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/platform/temp_home.h"

namespace qv::host {
namespace {

std::shared_ptr<const PictureFrame> Picture(int camera, uint32_t index) {
  auto p = std::make_shared<PictureFrame>();
  p->head = {1, static_cast<uint8_t>(camera), 0, 0};
  p->jpeg.assign(256 * 1024, 0);  // big enough to fill the socket buffers quickly
  for (int k = 0; k < 4; ++k) p->jpeg[static_cast<std::size_t>(k)] = static_cast<uint8_t>(index >> (8 * k));
  return p;
}

uint32_t IndexOf(const beast::flat_buffer& buffer) {
  const auto* b = static_cast<const uint8_t*>(buffer.data().data());
  return uint32_t{b[4]} | uint32_t{b[5]} << 8 | uint32_t{b[6]} << 16 | uint32_t{b[7]} << 24;
}

TEST(WebsocketSession, ASlowPageGetsTheNewestPictureNotAQueue) {
  const platform::test::TempHome home;
  net::io_context ioc;
  tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  auto state = std::make_shared<SharedState>(HostOptions{});

  net::io_context clientIoc;
  websocket::stream<tcp::socket> client(clientIoc);
  std::thread handshake([&] {
    client.next_layer().connect(acceptor.local_endpoint());
    client.handshake("127.0.0.1", "/control");
  });
  tcp::socket socket(ioc);
  acceptor.accept(socket);
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  http::read(socket, buffer, request);
  auto session = std::make_shared<WebsocketSession>(std::move(socket), state);
  session->Run(std::move(request));
  std::thread io([&] { ioc.run(); });
  handshake.join();

  constexpr uint32_t kPictures = 400;
  for (uint32_t i = 0; i < kPictures; ++i) session->SendPicture(2, Picture(2, i));
  session->SendText("after the pictures");

  int received = 0;
  bool newestSeen = false;
  for (;;) {
    beast::flat_buffer message;
    client.read(message);
    if (client.got_text()) break;
    ++received;
    newestSeen = IndexOf(message) == kPictures - 1;
  }
  EXPECT_LT(received, 40) << "pictures were queued for a page that did not read";
  if (!newestSeen) {  // the newest one waited behind the text that must arrive first
    beast::flat_buffer message;
    client.read(message);
    ASSERT_FALSE(client.got_text());
    EXPECT_EQ(IndexOf(message), kPictures - 1);
  }

  client.close(websocket::close_code::normal);
  session.reset();
  io.join();
  state->EndSessions();
  state->Join();
}

}  // namespace
}  // namespace qv::host
