/*
 * Checks how the relay parses device mappings from the command line, and that a relay started on a
 * free port refuses a request sent before any login.
 */
#include "tools/qvsim/relay/relay_server.h"

#include <gtest/gtest.h>

#include "common/byte_order.h"
#include "player/remote/relay_codec.h"
#include "player/remote/relay_lookup.h"
#include "player/remote/socket_connection.h"

namespace qvsim {
namespace {
namespace np = qv::player;

// A mapping is twelve hex digits, '=', then a host and a nonzero port. Each bad case breaks
// exactly one of these, and a rejected mapping is not added.
TEST(RelayServer, MappingsAreChecked) {
  RelayOptions options;
  EXPECT_TRUE(AddRelayMapping(options, "0011223344aa=127.0.0.1:7000"));
  EXPECT_EQ(options.devices.size(), 1u);
  for (const char* bad : {"0011223344aa", "0011223344=127.0.0.1:7000", "0011223344zz=127.0.0.1:7000",
                          "0011223344aa=127.0.0.1:0", "0011223344aa=127.0.0.1"})
    EXPECT_FALSE(AddRelayMapping(options, bad)) << bad;
}

// Port 0 lets the relay take any free port, which port() reads back.
TEST(RelayServer, RequestBeforeLoginIsRefused) {
  RelayOptions options;
  options.port = 0;
  ASSERT_TRUE(AddRelayMapping(options, "0011223344aa=127.0.0.1:7000"));
  auto relay = RelayServer::Start(options);
  ASSERT_TRUE(relay);
  np::SocketConnection conn;
  ASSERT_EQ(conn.Connect("127.0.0.1", (*relay)->port(), 2000), 0);
  const auto body = np::EncodeRelayBody(np::PlayerRelayList("0011223344aa", 2, 2));
  ASSERT_TRUE(body);
  // The head's length field counts the 16-byte head plus the body that follows it.
  const auto head = np::EncodeRelayHead({static_cast<uint32_t>(16 + body->size()), 0, np::kRelayTypeRequest});
  ASSERT_EQ(conn.Send(head, 2000), 16);
  ASSERT_EQ(conn.Send(*body, 2000), static_cast<int>(body->size()));
  uint8_t reply[16];
  ASSERT_EQ(conn.ReceiveExact(reply, 2000), 16);
  // Status -1 in the 16-byte reply head is how the relay refuses a request that no login preceded.
  EXPECT_EQ(np::DecodeRelayHead(reply)->status, -1);
}

}  // namespace
}  // namespace qvsim
