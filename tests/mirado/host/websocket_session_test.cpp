// A page that does not read: the session keeps only the newest picture of each camera waiting,
// never a queue of them, and what must arrive still arrives in order. Pictures written straight
// from the session's frame buffers give every buffer back, also when the page goes mid-write.
#include "mirado/host/websocket_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "host_test_support.h"
#include "mirado/net/block_pool.h"
#include "mirado/net/live_session.h"
#include "mirado/net/stream_parser.h"

namespace qv::host {
namespace {

std::shared_ptr<PictureFrame> Picture(int camera, uint32_t index) {
  auto p = std::make_shared<PictureFrame>();
  p->head = {1, static_cast<uint8_t>(camera), 0, 0};
  std::vector<uint8_t> jpeg(256 * 1024, 0);  // big enough to fill the socket buffers quickly
  for (int k = 0; k < 4; ++k) jpeg[static_cast<std::size_t>(k)] = static_cast<uint8_t>(index >> (8 * k));
  p->picture.Copy(jpeg);
  return p;
}

uint32_t IndexOf(const beast::flat_buffer& buffer) {
  const auto* b = static_cast<const uint8_t*>(buffer.data().data());
  return uint32_t{b[4]} | uint32_t{b[5]} << 8 | uint32_t{b[6]} << 16 | uint32_t{b[7]} << 24;
}

// One session on the host's side of a real loopback WebSocket, and the page's end of it.
class PageConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QV_HOME", home_.path().c_str(), 1);
    tcp::acceptor acceptor(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    std::thread handshake([&] {
      client_.next_layer().connect(acceptor.local_endpoint());
      client_.handshake("127.0.0.1", "/control");
    });
    tcp::socket socket(ioc_);
    acceptor.accept(socket);
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(socket, buffer, request);
    session_ = std::make_shared<WebsocketSession>(std::move(socket), state_);
    session_->Run(std::move(request));
    io_ = std::thread([&] { ioc_.run(); });
    handshake.join();
  }

  void TearDown() override {
    error_code ec;
    client_.next_layer().close(ec);  // a test that stopped early leaves no write waiting for the page
    session_.reset();
    if (io_.joinable()) io_.join();
    state_->EndSessions();
    state_->Join();
  }

  test::TempFolder home_{"qv-ws"};
  qv::net::BlockPool pool_;  // outlives the session and every picture it holds
  net::io_context ioc_;
  std::shared_ptr<SharedState> state_ = std::make_shared<SharedState>(HostOptions{});
  net::io_context clientIoc_;
  websocket::stream<tcp::socket> client_{clientIoc_};
  std::shared_ptr<WebsocketSession> session_;
  std::thread io_;
};

TEST_F(PageConnection, ASlowPageGetsTheNewestPictureNotAQueue) {
  constexpr uint32_t kPictures = 400;
  for (uint32_t i = 0; i < kPictures; ++i) session_->SendPicture(2, Picture(2, i));
  session_->SendText("after the pictures");

  int received = 0;
  bool newestSeen = false;
  for (;;) {
    beast::flat_buffer message;
    client_.read(message);
    if (client_.got_text()) break;
    ++received;
    newestSeen = IndexOf(message) == kPictures - 1;
  }
  EXPECT_LT(received, 40) << "pictures were queued for a page that did not read";
  if (!newestSeen) {  // the newest one waited behind the text that must arrive first
    beast::flat_buffer message;
    client_.read(message);
    ASSERT_FALSE(client_.got_text());
    EXPECT_EQ(IndexOf(message), kPictures - 1);
  }
  client_.close(websocket::close_code::normal);
}

TEST_F(PageConnection, FrameBuffersComeBackWhenThePageGoesMidWrite) {
  qv::net::BlockPool& pool = pool_;
  const int partition = pool.CreatePartition(qv::net::kFrameBufferSize, qv::net::kFrameBuffers);
  ASSERT_GE(partition, 0);
  // Six cameras' pictures straight from pool buffers to a page that reads nothing: the socket
  // fills, one picture stays mid-write and each camera keeps its newest one waiting. The sender
  // keeps its messages (as the control link does, to reuse them): the session itself must give
  // each buffer back when it is done with a message.
  constexpr int kPictures = 600;  // 60 MB, far beyond what the loopback socket buffers hold
  std::vector<std::shared_ptr<PictureFrame>> sent;
  for (int i = 0; i < kPictures; ++i) {
    uint8_t* block = nullptr;
    ASSERT_TRUE(test::WaitUntil([&] { return (block = pool.TryTakeBlock(partition)) != nullptr; }))
        << "replaced pictures kept their frame buffers";
    std::memset(block, i & 0xFF, qv::net::kFrameBufferSize);
    auto frame = std::make_shared<PictureFrame>();
    frame->head = {1, static_cast<uint8_t>(i % 6 + 1), 0, 0};
    frame->picture.Hold(pool, block, qv::net::kFrameBufferSize, nullptr);
    sent.push_back(frame);
    session_->SendPicture(i % 6 + 1, std::move(frame));
  }
  constexpr int kHeld = 1 + 6;  // the one being written and the newest of each camera
  ASSERT_TRUE(test::WaitUntil([&] { return pool.FreeCount(partition) == qv::net::kFrameBuffers - kHeld; }))
      << pool.FreeCount(partition) << " free";

  // The page vanishes without a closing handshake, its unread data still in its socket (which
  // makes the kernel reset the connection). The session object itself stays alive here.
  client_.next_layer().close();
  EXPECT_TRUE(test::WaitUntil([&] { return pool.FreeCount(partition) == qv::net::kFrameBuffers; }))
      << pool.FreeCount(partition) << " of " << qv::net::kFrameBuffers << " frame buffers back";
}

}  // namespace
}  // namespace qv::host
