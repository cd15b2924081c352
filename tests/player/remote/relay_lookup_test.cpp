/*
 * Runs RelayLookup and CRvsConf against a qvsim relay server on a loopback port picked by the
 * system. The relay is given mappings from a relay id to an address and port. Each test starts its
 * own servers. The lookup helper passes a resolver that always fails, so only dotted addresses can
 * be reached.
 */
#include "player/remote/relay_lookup.h"

#include <gtest/gtest.h>

#include "player/remote/rvs_conf.h"
#include "player/test_recordings.h"
#include "tools/qvsim/nip/nip_server.h"
#include "tools/qvsim/relay/relay_server.h"

namespace qv::player {
namespace {

class RelayLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvsim::RelayOptions options;
    // Port 0 lets the system choose a free port, which is read back through port().
    options.port = 0;
    // The mapping is written in upper case, yet lookups with the lower-case id find it.
    ASSERT_TRUE(qvsim::AddRelayMapping(options, "0011223344AA=127.0.0.1:7123"));
    auto relay = qvsim::RelayServer::Start(options);
    ASSERT_TRUE(relay) << relay.error().message;
    relay_ = std::move(*relay);
    host_ = "127.0.0.1:" + std::to_string(relay_->port());
  }

  int Lookup(const std::string& id, RelayAnswer& answer, const std::string& password = std::string(kRelayPassword)) {
    RelayQuery q;
    q.relayHost = host_;
    q.relayId = id;
    q.password = password;
    return RelayLookup(q, answer, [](std::string_view) -> Result<uint32_t> { return MakeError(-1, "no DNS in tests"); });
  }

  std::unique_ptr<qvsim::RelayServer> relay_;
  std::string host_;
};

TEST_F(RelayLookupTest, FindsARegisteredDevice) {
  RelayAnswer answer;
  ASSERT_EQ(Lookup("0011223344aa", answer), relay_result::kFound);
  EXPECT_EQ(answer.address, "127.0.0.1");
  EXPECT_EQ(answer.port, 7123);
  EXPECT_EQ(answer.text, "qvsim relay");
}

TEST_F(RelayLookupTest, Failures) {
  RelayAnswer answer;
  EXPECT_EQ(Lookup("001122334455", answer), relay_result::kNotRegistered);
  EXPECT_EQ(Lookup("0011223344", answer), relay_result::kInvalid);          // not 12 digits
  // A 17-character password gives kInvalid, just like an id that is too short.
  EXPECT_EQ(Lookup("0011223344aa", answer, std::string(17, 'p')), relay_result::kInvalid);
  EXPECT_EQ(Lookup("0011223344aa", answer, "wrongpw"), -1);                // relay refuses the digest
  // After Stop nothing listens on the relay port.
  relay_->Stop();
  EXPECT_EQ(Lookup("0011223344aa", answer), relay_result::kUnreachable);
}

// An entry of kind 2 asks the relay for relayId's address. The relay maps that id to the NIP
// server, so Login sets conf.port to the NIP server's port and Configure reaches the recorded
// store.
TEST_F(RelayLookupTest, EntryOfKindTwoFollowsTheRelay) {
  const auto root = testing::FreshFolder("store");
  testing::WriteRecordedStore(root, "0000df", 1, 2);
  auto models = LoadModelTable(std::filesystem::path(QV_BIN_DIR) / kModelTableFileName);
  ASSERT_TRUE(models);
  auto store = qvsim::NipStore::Load(root, &*models);
  ASSERT_TRUE(store);
  auto nip = qvsim::NipServer::Start(std::move(*store), {});
  ASSERT_TRUE(nip);

  qvsim::RelayOptions options;
  options.port = 0;
  ASSERT_TRUE(qvsim::AddRelayMapping(options, "A0B1C2D3E4F5=127.0.0.1:" + std::to_string((*nip)->port())));
  auto relay = qvsim::RelayServer::Start(options);
  ASSERT_TRUE(relay);

  RvsContext context;
  context.models = &*models;
  context.relayHost = "127.0.0.1:" + std::to_string((*relay)->port());
  CRvsConf conf(&context);
  conf.kind = 2;
  conf.relayId = "a0b1c2d3e4f5";
  conf.address = "0.0.0.0";
  EXPECT_EQ(conf.Login(), 0);
  EXPECT_EQ(conf.port, (*nip)->port());
  EXPECT_EQ(conf.Configure(), 0);
  EXPECT_EQ(conf.servers().size(), 1u);

  conf.relayId = "000000000001";
  // An id the relay does not know gives kRelayNotFound, and RvsResultMessage turns that into
  // kMsgRelayNotFound.
  EXPECT_EQ(conf.Login(), rvs_result::kRelayNotFound);
  EXPECT_EQ(RvsResultMessage(conf.Login()), std::string(kMsgRelayNotFound));
  // No relay listens on port 1, so Configure's relay lookup fails with kRelayError.
  context.relayHost = "127.0.0.1:1";
  EXPECT_EQ(conf.Configure(), rvs_result::kRelayError);
}

}  // namespace
}  // namespace qv::player
