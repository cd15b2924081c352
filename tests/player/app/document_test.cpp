/*
 * Tests the player document and the startup helpers. Before each DocumentTest, the built model
 * table is copied into a fresh temporary folder, because OnNewDocument fails without it there. The
 * cases cover a command-line remote start that registers its server in memory but stores nothing;
 * a server list, relay host and option bits that survive Store and a later Load; a missing model
 * table; the window title; and the single-instance lock.
 */
#include "player/app/document.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/platform/temp_home.h"
#include "player/app/startup.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;

class DocumentTest : public ::testing::Test {
 protected:
  // SetUp runs after the members are constructed, so folder_ already names the temporary folder.
  void SetUp() override { fs::copy_file(fs::path(QV_BIN_DIR) / kModelTableFileName, folder_ / kModelTableFileName); }
  platform::test::TempFolder temp_{"qv-document"};
  // This initializer reads temp_, so temp_ must stay declared first.
  const fs::path folder_ = temp_.path();
};

// The param fields are address, port, name, user and password, the order StartRequest tests also
// use.
constexpr const char* kRemoteLine =
    "mode=REMOTE param=127.0.0.1,7000,HQ,admin,pw sid=1 cid=1 stime=05-06 07:00 etime=05-06 08:00";

TEST_F(DocumentTest, CommandLineServerIsRegisteredAndNothingIsStored) {
  CVeVivaDoc doc(folder_);
  ASSERT_TRUE(doc.OnNewDocument(kRemoteLine));
  EXPECT_TRUE(doc.startedFromCommandLine());
  EXPECT_EQ(doc.GetStartRequest().remote.serverIndex, 0);
  CRvsConf* server = doc.Server(0);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->kind, kServerDirect);
  EXPECT_EQ(server->address, "127.0.0.1");
  EXPECT_EQ(server->port, 7000);
  // The expected text is checked as it stands.
  EXPECT_EQ(doc.localSource(), "Manager");
  EXPECT_EQ(doc.cfgPath(), folder_ / kPlayerCfgFileName);
  EXPECT_TRUE(doc.Store());
  EXPECT_FALSE(fs::exists(doc.cfgPath()));  // a start from a command line never replaces the list
}

TEST_F(DocumentTest, StoredServersComeBack) {
  {
    CVeVivaDoc doc(folder_);
    ASSERT_TRUE(doc.OnNewDocument(""));
    EXPECT_FALSE(doc.startedFromCommandLine());
    EXPECT_EQ(doc.GetStartRequest().mode, kModeNone);
    // The first registered server takes index 0, so RemoveServer(0) removes A. Only relay server B
    // is left to be stored.
    doc.RegisterServer({kServerDirect, "A", "10.0.0.1", 7000, "u", "p", ""});
    doc.RegisterServer({kServerRelay, "B", "0.0.0.0", 0, "u", "p", "0011223344aa"});
    EXPECT_TRUE(doc.RemoveServer(0));
    doc.SetRelayHost("relay.example:6001");
    doc.SetOptionBits(3);
    ASSERT_TRUE(doc.Store());
  }
  // A second document on the same folder must first succeed in OnNewDocument; Load then reads the
  // player.cfg the first document stored.
  CVeVivaDoc doc(folder_);
  ASSERT_TRUE(doc.OnNewDocument(""));
  doc.Load();
  ASSERT_EQ(doc.servers().size(), 1u);
  // servers() is a keyed container of pointers, so begin()->second is the single remaining server.
  const CRvsConf& b = *doc.servers().begin()->second;
  EXPECT_EQ(b.kind, kServerRelay);
  EXPECT_EQ(b.relayId, "0011223344aa");
  EXPECT_EQ(doc.relayHost(), "relay.example:6001");
  EXPECT_EQ(doc.optionBits(), 3);
}

// Without the model table, OnNewDocument returns an error carrying kModelTableLoadError.
TEST_F(DocumentTest, NoDocumentWithoutTheModelTable) {
  fs::remove(folder_ / kModelTableFileName);
  CVeVivaDoc doc(folder_);
  const auto made = doc.OnNewDocument("");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, kModelTableLoadError);
}

TEST(Startup, TitleAndSecondInstance) {
  // The date's two-digit year, month and day appear as 040831 at the end of the version text.
  EXPECT_EQ(WindowTitle(ProductName(), 2004, 8, 31), "Mirado Player  (4.00.04.040831)");
  EXPECT_EQ(ProductName("Acme Viewer"), "Acme Viewer");
  const platform::test::TempFolder runtime("qv-runtime");
  // Pointing XDG_RUNTIME_DIR at a temporary folder keeps this lock apart from any player already
  // running on the machine.
  const platform::test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  auto first = AcquirePlayerInstance();
  ASSERT_TRUE(first) << first.error().message;
  // A second acquisition, even from the same process, is refused with code 1 while the first is
  // held.
  const auto second = AcquirePlayerInstance();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, 1);
  EXPECT_EQ(second.error().message, "Another Mirado Player is now running !");
  EXPECT_TRUE(first->held());  // the first is left untouched
}

}  // namespace
}  // namespace qv::player
