/*
 * Tests ImageProviderConnection against the qvsim nip server serving an exported folder, and
 * against one-shot TCP services that answer with a made-up reply head. Fetch connects when it has
 * no connection, sends a record request and returns the record's byte count. The error codes
 * checked here are -1 when the connection or reply breaks, -5 when no record is there, and -6 for
 * a reply of the wrong type or length, or an undefined media type. A connection stays open after a
 * good fetch, and connected() is false after each -5 and each broken reply checked.
 */
#include "player/playback/image_provider.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/byte_order.h"
#include "player/playback/record_reader.h"
#include "player/remote/nip_messages.h"
#include "player/test_recordings.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;

class ImageProviderTest : public ::testing::Test {
 protected:
  // Builds the exported folder, appends one event with a 5-byte payload to fi_0001, loads it into
  // a NipStore, and starts the server with any injected faults.
  void Serve(qvsim::NipOptions options = {}) {
    root_ = testing::FreshFolder("store");
    testing::WriteExportedFolder(root_, {{2, "Site", 0x04, {"Cam"}}}, 3);
    eventOffset_ = testing::AppendEvent(root_ / "fimage" / "fi_0001", {1, 2, 3, 4, 5});
    auto store = qvsim::NipStore::Load(root_, nullptr);
    ASSERT_TRUE(store) << store.error().message;
    auto server = qvsim::NipServer::Start(std::move(*store), options);
    ASSERT_TRUE(server);
    server_ = std::move(*server);
  }
  // Every item asks for file 1 of drive index 2 in the served store.
  PlayItem Item(int32_t offset, uint8_t media = kMediaJpeg) {
    PlayItem i;
    i.fileId = 2u << 24 | 1;
    i.offset = offset;
    i.mediaType = media;
    return i;
  }

  fs::path root_;
  uint32_t eventOffset_ = 0;
  std::unique_ptr<qvsim::NipServer> server_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kFrameBufferSize);
};

TEST_F(ImageProviderTest, FetchesImagesAndEvents) {
  Serve();
  ImageProviderConnection conn;
  const int n = conn.Fetch("127.0.0.1", server_->port(), Item(0), buffer_);
  ASSERT_GT(n, 60);
  std::ifstream data(root_ / "fimage" / "fi_0001.fjp", std::ios::binary);
  std::vector<uint8_t> expected(static_cast<std::size_t>(n));
  data.read(reinterpret_cast<char*>(expected.data()), n);
  EXPECT_EQ(std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + n), expected);
  EXPECT_TRUE(conn.connected());  // the connection stays for the next record
  // The second record starts right after the first, so the position is 0 + n. ReadRecord then
  // reads it over the same connection.
  EXPECT_EQ(conn.SetPosition(2u << 24 | 1, kMediaJpeg, n, 1), 0 + n);
  EXPECT_GT(conn.ReadRecord(buffer_), 60);
  uint8_t block[kEventBlockSize];
  // 20-byte head plus 5 bytes of payload gives 25; block[24] is the payload's last byte.
  EXPECT_EQ(conn.Fetch("127.0.0.1", server_->port(), Item(static_cast<int32_t>(eventOffset_), kMediaEvent), block), 25);
  EXPECT_EQ(block[24], 5);
}

TEST_F(ImageProviderTest, NoRecordClosesAndTheNextFetchReconnects) {
  Serve();
  ImageProviderConnection conn;
  // An offset of 1 << 30 lies past every record, so the server has none to send.
  EXPECT_EQ(conn.Fetch("127.0.0.1", server_->port(), Item(1 << 30), buffer_), -5);
  EXPECT_FALSE(conn.connected());
  EXPECT_GT(conn.Fetch("127.0.0.1", server_->port(), Item(0), buffer_), 0);
  PlayItem undefined = Item(0);
  undefined.mediaType = 2;
  EXPECT_EQ(conn.Fetch("127.0.0.1", server_->port(), undefined, buffer_), -6);
}

TEST_F(ImageProviderTest, BrokenReplies) {
  qvsim::NipOptions options;
  options.faults = {qvsim::NipFault::CloseMidReply};
  Serve(options);
  ImageProviderConnection conn;
  EXPECT_EQ(conn.Fetch("127.0.0.1", server_->port(), Item(0), buffer_), -1);
  EXPECT_EQ(conn.Fetch("127.0.0.1", 1, Item(0), buffer_), -1);  // nobody listening

  struct Case {
    uint32_t code;
    uint32_t total;
    int expected;
  } cases[] = {
      {0x00020009, 40, -6},                          // another reply type
      {nip_code::kImageReply, 12 + 102401, -6},      // more than the buffer holds
      {nip_code::kEventReply, 12 + 20 + 3, -6},      // payload length disagrees (record says 0)
      {nip_code::kImageReply, 12, -5},
  };
  for (const Case& c : cases) {
    auto service = qvsim::TcpService::Start("127.0.0.1", 0, [c](int fd) {
      uint8_t request[kRecordRequestSize];
      if (!qvsim::ReadAll(fd, request)) return;
      // At most 64 bytes go out whatever the head announces, so the client has to judge the reply
      // by its head.
      std::vector<uint8_t> reply(std::min<uint32_t>(c.total, 64));
      EncodeNipHead({c.code, c.total}, reply.data());
      qvsim::WriteAll(fd, reply);
    });
    ASSERT_TRUE(service);
    ImageProviderConnection broken;
    EXPECT_EQ(broken.Fetch("127.0.0.1", (*service)->port(), Item(0), buffer_), c.expected) << std::hex << c.code;
    EXPECT_FALSE(broken.connected());
  }
}

}  // namespace
}  // namespace qv::player
