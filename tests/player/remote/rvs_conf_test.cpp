/*
 * Drives CRvsConf and RvsSearch against a qvsim NIP server that serves a recorded store written
 * into a fresh folder. The order is Login, then Configure to fill the video server table, then
 * searches read batch by batch until a count of 0 or -1. Fault options make the server refuse,
 * stall, oversize or cut its replies, and the tests check both the result codes and that no call
 * waits long. VideoServerTable's model lookup is also tested on its own.
 */
#include "player/remote/rvs_conf.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/byte_order.h"
#include "player/search/search_condition.h"
#include "player/test_recordings.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player {
namespace {

using qvsim::NipFault;
using qvsim::NipOptions;
using qvsim::NipServer;
using qvsim::NipStore;

// Loads the model table installed with the test binaries. A load failure fails the test and
// returns an empty table.
ModelTable ShippedModels() {
  auto t = LoadModelTable(std::filesystem::path(QV_BIN_DIR) / kModelTableFileName);
  EXPECT_TRUE(t);
  return t ? *t : ModelTable{};
}

class RvsConfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    models_ = ShippedModels();
    context_.models = &models_;
    root_ = testing::FreshFolder("store");
  }

  // Starts a server on a store with `frames` records of site 3 (device `device`).
  void Serve(NipOptions options = {}, int frames = 4, uint16_t device = 0x04) {
    // The cameras alternate between 1 and 2, and each write time is one more than the previous, so
    // the frames differ in time.
    const auto folder = root_ / "Storage" / "0000df";
    testing::RecordingWriter w(folder, 0);
    for (int i = 0; i < frames; ++i) {
      testing::FrameSpec s;
      s.site = 3;
      s.device = device;
      s.camera = static_cast<uint16_t>(1 + i % 2);
      s.cameraName = s.camera == 1 ? "Door" : "Yard";
      s.writeTime += static_cast<uint32_t>(i);
      w.Append(s);
    }
    auto store = NipStore::Load(root_, &models_);
    ASSERT_TRUE(store) << store.error().message;
    auto server = NipServer::Start(std::move(*store), options);
    ASSERT_TRUE(server) << server.error().message;
    server_ = std::move(*server);
  }

  CRvsConf Entry(const std::string& user = "", const std::string& password = "") {
    CRvsConf conf(&context_);
    conf.address = "127.0.0.1";
    // With no server the port is 1, where nothing listens.
    conf.port = server_ ? server_->port() : 1;
    conf.user = user;
    conf.password = password;
    return conf;
  }

  ModelTable models_;
  RvsContext context_;
  std::filesystem::path root_;
  std::unique_ptr<NipServer> server_;
};

TEST_F(RvsConfTest, LoginAndConfigurationOfARecordedStore) {
  Serve();
  CRvsConf conf = Entry();
  // Login alone leaves the entry unconfigured; only Configure fills the table that the per-site
  // queries read.
  EXPECT_EQ(conf.Login(), 0);
  EXPECT_FALSE(conf.configured());
  ASSERT_EQ(conf.Configure(), 0);
  EXPECT_TRUE(conf.configured());
  EXPECT_TRUE(conf.IsVersion30());
  EXPECT_EQ(conf.MaxChannel(), 16);
  ASSERT_EQ(conf.servers().size(), 1u);
  EXPECT_EQ(conf.SiteName(3), "Lobby");
  EXPECT_EQ(conf.CameraName(3, 1), "Door");
  EXPECT_EQ(conf.CameraName(3, 2), "Yard");
  // The count is 4 although only cameras 1 and 2 were recorded, because it follows device 0x04's
  // model rather than the recordings.
  EXPECT_EQ(conf.CameraCount(3), 4);
  // The recordings name no address for their video server: the recording server's own, not 0.0.0.0.
  ASSERT_NE(conf.SiteRecord(3), nullptr);
  EXPECT_EQ(conf.SiteRecord(3)->AddressText(), "127.0.0.1");
  EXPECT_EQ(conf.CameraCount(9), 0);  // unknown site
  EXPECT_EQ(conf.SiteName(9), "");
  EXPECT_EQ(conf.SiteRecord(9), nullptr);
}

TEST_F(RvsConfTest, VersionTwoServersHaveSixChannels) {
  NipOptions options;
  options.version = 2;
  Serve(options);
  CRvsConf conf = Entry();
  ASSERT_EQ(conf.Configure(), 0);
  EXPECT_TRUE(conf.IsVersion20());
  // A version 2 server gives 6 channels, whereas the default server gives 16.
  EXPECT_EQ(conf.MaxChannel(), 6);
}

TEST_F(RvsConfTest, LoginResults) {
  NipOptions options;
  options.user = "admin";
  options.password = "secret";
  Serve(options);
  struct Case {
    std::string user, password;
    int result;
  } cases[] = {
      {"admin", "secret", 0},
      {"admin", "wrong", -2},
      {std::string(32, 'a'), "secret", -1},  // cannot be sent
  };
  // -2 means a refused login, and -1 means a request that cannot be sent or a server that cannot
  // be reached.
  for (const Case& c : cases) EXPECT_EQ(Entry(c.user, c.password).Login(), c.result) << c.user << "/" << c.password;
  server_->Stop();
  EXPECT_EQ(Entry("admin", "secret").Login(), -1);  // nobody listening
}

TEST_F(RvsConfTest, LoginStatusesFromTheReply) {
  for (uint32_t status : {0u, 1u, 2u, 3u, 7u}) {
    // Each status gets a one-shot service that reads the 80-byte login request and answers with
    // that status. Statuses 0 and 2 give -2 and the rest give 0, the same rule as LoginAccepted.
    auto service = qvsim::TcpService::Start("127.0.0.1", 0, [status](int fd) {
      uint8_t request[80];
      if (qvsim::ReadAll(fd, request)) qvsim::WriteAll(fd, EncodeLoginReply(status));
    });
    ASSERT_TRUE(service);
    CRvsConf conf(&context_);
    conf.address = "127.0.0.1";
    conf.port = (*service)->port();
    EXPECT_EQ(conf.Login(), status == 0 || status == 2 ? -2 : 0) << status;
  }
}

TEST_F(RvsConfTest, ServerFaults) {
  struct Case {
    NipFault fault;
    int login, configure;
  } cases[] = {
      {NipFault::RefuseLogin, -2, 0},
      {NipFault::Oversized, 0, -1},       // a reply beyond 40,996 bytes is refused
      {NipFault::CloseMidReply, 0, -1},
      {NipFault::Stall, -1, -1},          // nothing comes within the receive limit
  };
  // Small limits make the stall fault give up quickly, and each case must finish in under 3
  // seconds.
  context_.limits = {1000, 200};
  for (const Case& c : cases) {
    NipOptions options;
    options.faults = {c.fault};
    // Each case gets its own folder and server, and the server is reset at the end of the loop.
    root_ = testing::FreshFolder("fault" + std::to_string(static_cast<int>(c.fault)));
    Serve(options);
    CRvsConf conf = Entry();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(conf.Login(), c.login) << static_cast<int>(c.fault);
    EXPECT_EQ(conf.Configure(), c.configure) << static_cast<int>(c.fault);
    EXPECT_EQ(conf.configured(), c.configure == 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    server_.reset();
  }
}

TEST_F(RvsConfTest, FirstServerWithAnUnknownModelIsUnusable) {
  // Device 0x55 has no model in the shipped table, so Configure returns -3 and the entry stays
  // unconfigured.
  Serve({}, 2, 0x55);
  CRvsConf conf = Entry();
  EXPECT_EQ(conf.Configure(), -3);
  EXPECT_FALSE(conf.configured());
  EXPECT_EQ(RvsResultMessage(-3), std::string(kMsgConfigUnusable));
}

TEST_F(RvsConfTest, EmptyConfigurationIsUsable) {
  // A store exported with no servers gives zero records, and that still counts as success.
  testing::WriteExportedFolder(root_, {}, 0);
  auto store = NipStore::Load(root_, &models_);
  ASSERT_TRUE(store) << store.error().message;
  auto server = NipServer::Start(std::move(*store), {});
  ASSERT_TRUE(server);
  server_ = std::move(*server);
  CRvsConf conf = Entry();
  EXPECT_EQ(conf.Configure(), 0);
  EXPECT_EQ(conf.servers().size(), 0u);
}

TEST(VideoServerTable, ModelLookupRules) {
  ModelTable models;
  models.entries.resize(2);
  models.entries[0].code = 0x83;
  models.entries[0].cameras = 4;
  models.entries[0].inputs = 2;
  models.entries[1].code = 0x1083;
  models.entries[1].cameras = 1;
  VideoServerTable table(&models);
  VideoServerRecord a, b;
  a.SetSiteId(1);
  a.SetModelCode(0x0083);
  b.SetSiteId(2);
  b.SetModelCode(0x1083);
  // Assign reads each site's model code. Site 2's 0x1083 matches its own 16-bit entry, not entry
  // 0x83.
  table.Assign({a, b});
  EXPECT_EQ(table.GetMaxCamCnt(1), 4);
  EXPECT_EQ(table.GetMaxCamCnt(2), 1);
  EXPECT_EQ(table.GetDICount(0x0183), 2);  // low byte alone
  EXPECT_EQ(table.GetDICount(0x2083), 0);  // all 16 bits, not in the table
}

// Reads every reply of a search; the counts in order.
std::vector<int> Counts(RvsSearch& search, std::vector<PlayItem>* items = nullptr) {
  std::vector<uint8_t> buffer(kSearchReplyBuffer);
  std::vector<int> counts;
  for (;;) {
    // A positive n means n items in the buffer to decode, while -1024 is an empty batch and
    // reading goes on.
    const int n = search.ReadSearchReply(buffer);
    counts.push_back(n);
    if (n > 0 && items) {
      const auto batch = DecodeSearchItems(buffer, n);
      items->insert(items->end(), batch.begin(), batch.end());
    }
    // A count of 0 ends a finished search and -1 ends on an error. The 50-read cap stops the loop
    // if neither comes, and EndSearch runs after every loop.
    if (n == 0 || n == -1 || counts.size() > 50) break;
  }
  search.EndSearch();
  return counts;
}

TEST_F(RvsConfTest, SearchPagesAndContinues) {
  Serve({}, 7);
  CRvsConf conf = Entry();
  RvsSearch search;
  // With batches of at most 3, the 7 frames come back as 3, 3, 1 and then 0.
  ASSERT_EQ(search.Search(conf, {}, 3, -1, nullptr), 0);
  std::vector<PlayItem> items;
  EXPECT_EQ(Counts(search, &items), (std::vector<int>{3, 3, 1, 0}));
  ASSERT_EQ(items.size(), 7u);
  // The first record has key 3 and offset 0, and the later ones sit at larger offsets.
  EXPECT_EQ(items[0].key, 3);
  EXPECT_EQ(items[0].offset, 0);
  EXPECT_GT(items[1].offset, 0);

  RvsSearch next;
  // The continued search, with items[3] as the last item, returns the three records after it,
  // starting at items[4].
  ASSERT_EQ(next.Search(conf, {}, 500, 0, &items[3]), 0);
  std::vector<PlayItem> rest;
  EXPECT_EQ(Counts(next, &rest), (std::vector<int>{3, 0}));
  EXPECT_EQ(rest.front(), items[4]);

  // One condition: camera 2 only.
  SearchCondition cameraOnly;
  cameraOnly.camera = 2;
  // The condition is encoded into its byte block and sent as the only condition. Cameras
  // alternate, so frames 1, 3 and 5 of the 7 are from camera 2, which gives a count of 3.
  const ConditionBytes encoded = EncodeCondition(cameraOnly);
  const std::vector<uint8_t> condition(encoded.begin(), encoded.end());
  RvsSearch cameraTwo;
  ASSERT_EQ(cameraTwo.Search(conf, condition, 500, -1, nullptr), 0);
  std::vector<PlayItem> two;
  EXPECT_EQ(Counts(cameraTwo, &two), (std::vector<int>{3, 0}));
}

TEST_F(RvsConfTest, SearchFaults) {
  struct Case {
    NipFault fault;
    std::vector<int> counts;
  } cases[] = {
      {NipFault::Count1024, {-1024, 2, 0}},
      {NipFault::Oversized, {-1}},
      {NipFault::CloseMidReply, {-1}},
  };
  for (const Case& c : cases) {
    NipOptions options;
    options.faults = {c.fault};
    root_ = testing::FreshFolder("search" + std::to_string(static_cast<int>(c.fault)));
    Serve(options, 2);
    CRvsConf conf = Entry();
    RvsSearch search;
    ASSERT_EQ(search.Search(conf, {}, 500, -1, nullptr), 0);
    EXPECT_EQ(Counts(search), c.counts) << static_cast<int>(c.fault);
    server_.reset();
  }
  // With no server the search gives -1. The 100 condition bytes give -4 instead, so they are
  // rejected before any connection is made.
  CRvsConf nobody = Entry();
  RvsSearch search;
  EXPECT_EQ(search.Search(nobody, {}, 500, -1, nullptr), -1);
  EXPECT_EQ(search.Search(nobody, std::vector<uint8_t>(100), 500, -1, nullptr), -4);
}

TEST_F(RvsConfTest, CancelledSearchEndsPromptly) {
  Serve({}, 40);
  CRvsConf conf = Entry();
  RvsSearch search;
  // Each batch holds one of the 40 records, so many replies are still pending when CancelSearch is
  // called, and it must return 0 within 2 seconds.
  ASSERT_EQ(search.Search(conf, {}, 1, -1, nullptr), 0);
  std::vector<uint8_t> buffer(kSearchReplyBuffer);
  EXPECT_EQ(search.ReadSearchReply(buffer), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(search.CancelSearch(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace qv::player
