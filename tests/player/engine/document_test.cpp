// The document as the player's screens use it: the server list kept in player.cfg, the start
// request of the command line, opening a recording server (qvsim nip) and the local sources.
#include "player/engine/document.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/byte_order.h"
#include "common/platform/registry.h"
#include "player/engine/conditions.h"
#include "player/engine/instance.h"
#include "player/test_recordings.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player::engine {
namespace {

namespace fs = std::filesystem;

// A temporary program folder with the model table, and $QV_HOME in it for the test's life.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-document-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of pattern in place, so after this check pattern names
    // the new, empty folder; the ASSERT ends SetUp when no folder could be made.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::copy_file(fs::path(QV_BIN_DIR) / "qv_model.txt", root_ / "qv_model.txt");
    // The earlier QV_HOME is remembered so TearDown can put it back, or unset it when there was
    // none, and later tests see the environment they started with.
    const char* home = std::getenv("QV_HOME");
    if (home) oldHome_ = home;
    ::setenv("QV_HOME", (root_ / "home").c_str(), 1);
    // The engine reads the model table copied into the temporary folder, and its playlists folder
    // lies under root_, so nothing outside the folder is touched.
    auto created = Engine::Create({.modelTable = (root_ / "qv_model.txt").string(), .native = {}, .playlists = root_ / "pl"});
    ASSERT_TRUE(created) << created.error().message;
    engine_ = std::move(*created);
  }
  void TearDown() override {
    if (oldHome_)
      ::setenv("QV_HOME", oldHome_->c_str(), 1);
    else
      ::unsetenv("QV_HOME");
    // Removes everything the tests wrote, including player.cfg and the home folder that QV_HOME
    // pointed at.
    fs::remove_all(root_);
  }
  // Each call builds a fresh Document over root_, so two calls in one test show what one Save left
  // on disk. A failed Create records a non-fatal failure and returns nullptr, which the callers'
  // ASSERT_TRUE(doc) then stops on.
  std::unique_ptr<Document> Make(std::string_view commandLine = {}) {
    auto d = Document::Create(commandLine, root_);
    EXPECT_TRUE(d) << d.error().message;
    return d ? std::move(*d) : nullptr;
  }

  fs::path root_;
  std::optional<std::string> oldHome_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(DocumentTest, ServersAreKeptInPlayerCfg) {
  auto doc = Make();
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->Servers().empty());
  EXPECT_EQ(doc->optionBits(), 0x0F);  // a first start shows every event log column
  // The password holds '@' and ':', so the saved and reread entry must keep both characters
  // unchanged.
  const ServerEntry a{kKindDirect, "Front", "10.0.0.5", 7000, "admin", "p@ss:1", ""};
  const ServerEntry b{kKindRelay, "Away", "0.0.0.0", 0, "u", "p", "0011223344AA"};
  const int ia = doc->AddServer(a);
  const int ib = doc->AddServer(b);
  // A third entry equal to a, added only so it can be removed; removing the same index a second
  // time must fail.
  const int gone = doc->AddServer(a);
  EXPECT_TRUE(doc->RemoveServer(gone));
  EXPECT_FALSE(doc->RemoveServer(gone));
  ServerEntry edited = a;
  edited.port = 7001;
  // UpdateServer replaces the entry at ia in place, so after rereading, the edited entry with port
  // 7001 comes first.
  EXPECT_TRUE(doc->UpdateServer(ia, edited));
  doc->SetRelayHost("relay.example:6001");
  doc->SetOptionBits(0x0B);
  ASSERT_TRUE(doc->Save());
  EXPECT_EQ(doc->cfgPath(), root_ / "player.cfg");

  // A second Document reads player.cfg back: the two remaining entries in the order they were
  // added, the relay host and the option bits.
  auto again = Make();
  ASSERT_TRUE(again);
  const auto servers = again->Servers();
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].second, edited);
  EXPECT_EQ(servers[1].second, b);
  EXPECT_EQ(again->relayHost(), "relay.example:6001");
  EXPECT_EQ(again->optionBits(), 0x0B);
  EXPECT_NE(ia, ib);
}

TEST_F(DocumentTest, CommandLineMakesTheStartRequestAndIsNeverStored) {
  {
    auto doc = Make();
    doc->AddServer({kKindDirect, "Kept", "10.0.0.1", 1, "a", "b", ""});
    ASSERT_TRUE(doc->Save());
  }
  // REMOTE becomes mode 1, and param gives host, port, name, user and password. stime and etime
  // carry month-day hour:minute with no year, so the year has to be worked out.
  auto doc = Make("mode=REMOTE param=127.0.0.1,7000,Lab,admin,pw sid=3 cid=2 stime=12-31 23:59 etime=01-01 00:10");
  ASSERT_TRUE(doc);
  const StartSelection s = doc->startRequest();
  ASSERT_TRUE(s.pending());
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.siteId, 3);
  EXPECT_EQ(s.cameraId, 2);
  // serverIndex points at the entry the command line added to the list, not at the stored "Kept"
  // entry.
  const auto server = doc->Server(s.serverIndex);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->name, "Lab");
  EXPECT_EQ(server->port, 7000);
  std::tm start{}, end{};
  localtime_r(&s.start, &start);
  localtime_r(&s.end, &end);
  // The latest 31 December that has begun (last year's, except on that day), and the next
  // 1 January after it.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  // For example, a run on 15 March 2025 expects a start of 31 Dec 2024 23:59 and an end of 1 Jan
  // 2025 00:10. Only during the minute 31 Dec 23:59 is this year's date the latest one that has
  // begun.
  const bool onTheDay = today.tm_mon == 11 && today.tm_mday == 31 && today.tm_hour == 23 && today.tm_min == 59;
  EXPECT_EQ(start.tm_year, onTheDay ? today.tm_year : today.tm_year - 1);
  EXPECT_EQ(end.tm_year, start.tm_year + 1);
  EXPECT_EQ(end.tm_mon, 0);
  EXPECT_EQ(end.tm_min, 10);
  EXPECT_LE(s.start, now);
  EXPECT_EQ(start.tm_mon, 11);
  EXPECT_EQ(start.tm_mday, 31);
  EXPECT_EQ(start.tm_hour, 23);
  EXPECT_EQ(start.tm_min, 59);
  EXPECT_EQ(doc->Servers().size(), 2u);  // the command line's server and the stored one

  doc->AddServer({kKindDirect, "Temporary", "10.0.0.2", 2, "a", "b", ""});
  ASSERT_TRUE(doc->Save());  // a one-off start never replaces the saved list
  // The fresh Document sees only "Kept": neither "Lab" from the command line nor "Temporary",
  // added while the start request was pending, reached player.cfg.
  EXPECT_EQ(Make()->Servers().size(), 1u);
  doc->ClearStartRequest();
  EXPECT_FALSE(doc->startRequest().pending());

  // Port 0 in param gives no pending start request, even though every other field is well formed.
  EXPECT_FALSE(Make("mode=REMOTE param=127.0.0.1,0,Lab,admin,pw sid=3 cid=2 stime=1-1 0:0 etime=1-1 0:1")
                   ->startRequest()
                   .pending());
}

TEST_F(DocumentTest, OpensARecordingServerAndTellsARefusedLogin) {
  // A recorded store for site 7 is written and served by the simulator, with the credentials that
  // the "good" entry below repeats.
  testing::WriteRecordedStore(root_ / "recorded", "0000df", 7, 4);
  auto store = qvsim::NipStore::Load(root_ / "recorded", nullptr);
  ASSERT_TRUE(store);
  auto nip = qvsim::NipServer::Start(std::move(*store), {.user = "admin", .password = "p@ss:1"});
  ASSERT_TRUE(nip);
  auto doc = Make();
  const int good = doc->AddServer({kKindDirect, "Lab", "127.0.0.1", (*nip)->port(), "admin", "p@ss:1", ""});
  // Same host and port as good; only the password differs, so the refusal can come only from the
  // login.
  const int bad = doc->AddServer({kKindDirect, "Lab", "127.0.0.1", (*nip)->port(), "admin", "wrong", ""});

  // OpenServerJob returns a callable job; calling it at once runs the open on the test thread and
  // yields the sites and the source.
  auto opened = doc->OpenServerJob(*engine_, good)();
  ASSERT_TRUE(opened) << opened.error().message;
  ASSERT_EQ(opened->sites.size(), 1u);
  EXPECT_EQ(opened->sites[0].siteId, 7);
  EXPECT_EQ(opened->sites[0].cameras.size(), 2u);
  EXPECT_EQ(opened->source->mode(), 1);

  auto refused = doc->OpenServerJob(*engine_, bad)();
  ASSERT_FALSE(refused);
  // A refused login reports code 3 and the server's own message text.
  EXPECT_EQ(refused.error().code, 3);
  EXPECT_EQ(refused.error().message, "Access Error: Unauthorized");
}

// "QvCommon.bin" of the local recording manager: records of 388 bytes after 12 bytes.
void WriteQvCommon(const fs::path& file, const std::vector<std::pair<uint16_t, const char*>>& sites) {
  // The buffer holds a 12-byte head and then 388 bytes per site; two sites make 788 bytes. It
  // starts zero-filled, so every name stays terminated.
  std::vector<uint8_t> b(12 + sites.size() * 388);
  // The site count sits at offset 8 of the head.
  StoreU32LE(b.data() + 8, static_cast<uint32_t>(sites.size()));
  std::size_t at = 12;
  for (const auto& [id, name] : sites) {
    StoreU16LE(b.data() + at, id);
    // Model 0x04 is written at offset 2 of each record; the name is written at offset 100 without
    // its terminator.
    StoreU16LE(b.data() + at + 2, 0x04);
    std::memcpy(b.data() + at + 100, name, std::strlen(name));
    at += 388;
  }
  // The temporary stream is flushed and closed at the end of the statement, before the test reads
  // the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST_F(DocumentTest, LocalSourcesAndTheirMessages) {
  auto doc = Make();
  EXPECT_EQ(doc->LocalSourceNames(), std::vector<std::string>{"Manager"});
  // No "Config Path" yet.
  auto missing = doc->OpenLocalJob(*engine_, 0)();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Unable to fetch the configuration from Manager.");

  platform::Registry registry(root_ / "home");
  ASSERT_TRUE(registry.SetString(platform::LocalManagerKey(platform::kNotOem), "Config Path", "C:\\Manager"));
  // The registry value C:\Manager is expected under home/drives/C/Manager, where the test places
  // QvCommon.bin.
  const fs::path config = root_ / "home" / "drives" / "C" / "Manager";
  fs::create_directories(config);
  WriteQvCommon(config / "QvCommon.bin", {{2, "Hall"}, {5, "Dock"}});
  auto local = doc->OpenLocalJob(*engine_, 0)();
  ASSERT_TRUE(local) << local.error().message;
  ASSERT_EQ(local->sites.size(), 2u);
  EXPECT_EQ(local->sites[1].siteId, 5);
  EXPECT_EQ(local->sites[1].name, "Dock");
  EXPECT_EQ(local->sites[1].cameras.size(), 4u);  // model 0x04 has four cameras

  testing::WriteExportedFolder(root_ / "export", {{3, "Gate", 0x04, {"North"}}}, 2);
  struct Case {
    std::string name;
    fs::path cfg;
    std::string message;  // "" imports
  } cases[] = {
      {"", root_ / "export" / "rvs_qv.cfg", "Name is empty"},
      {"Old", "", "Cfg file is not set yet"},
      {"Old", root_ / "export" / "other.txt", "Cfg file is invalid"},
      {"Old", root_ / "export" / "rvs_qv.cfg", ""},
  };
  // An empty message means the import must succeed; otherwise the error text must match. The four
  // cases cover an empty name, no cfg, a wrong file and a valid rvs_qv.cfg.
  for (const Case& c : cases) {
    auto imported = doc->ImportImageDb(*engine_, c.name, c.cfg);
    EXPECT_EQ(imported ? std::string() : imported.error().message, c.message) << c.cfg;
  }
  // The imported database is added after "Manager", so it opens as source 1.
  EXPECT_EQ(doc->LocalSourceNames().back(), "Old");
  auto db = doc->OpenLocalJob(*engine_, 1)();
  ASSERT_TRUE(db) << db.error().message;
  ASSERT_EQ(db->sites.size(), 1u);
  EXPECT_EQ(db->sites[0].name, "Gate");
}

TEST(DialogCondition, ChoicesAndSelectionMakeTheCondition) {
  SearchForm selection;
  selection.server = 4;
  selection.camera = 2;
  ConditionChoice events;
  events.byEvents = true;
  events.motion[1] = true;
  events.open[0] = true;
  // The choices are zero-based and the text is one-based: motion[1] gives M2, open[0] gives oD1
  // and closed[2] gives cD3.
  events.closed[2] = true;
  ConditionChoice combos;
  combos.byCamera = true;
  combos.server = 1;
  combos.camera = -1;
  struct Case {
    ConditionChoice choice;
    int mode;
    std::string text;
    int media;
  } cases[] = {
      {events, 2, "[4:2][][][M2][oD1,cD3]", -1},
      {combos, 1, "[1:-1][][][][]", 0},       // a recording server takes JPEG items only
      {ConditionChoice{}, 3, "[Always]", -1},  // a single recording: no server from the selection
  };
  for (const Case& c : cases) {
    const SearchCondition made = DialogCondition(c.choice, selection, c.mode);
    EXPECT_EQ(ConditionText(made), c.text);
    EXPECT_EQ(made.media, c.media);
  }
  // With no site only one choice remains; a site with two cameras gives "Any" plus one choice per
  // camera, and a camera with an empty name is shown as "Camera N".
  EXPECT_EQ(CameraChoices(nullptr).size(), 1u);
  const SiteInfo site{1, "Lobby", 4, "m", "", {{1, "Door"}, {2, ""}}};
  const auto cameras = CameraChoices(&site);
  ASSERT_EQ(cameras.size(), 3u);
  EXPECT_EQ(cameras[0].text, "Any");
  EXPECT_EQ(cameras[2].text, "Camera 2");
}

TEST(Instance, TitleAndSecondCopy) {
  // The build date becomes yymmdd after the fixed prefix: "Aug 31 2004" gives 040831, and "Jan  5
  // 2025" gives 250105.
  EXPECT_EQ(WindowTitleForBuild("Aug 31 2004"), "Mirado Player  (4.00.04.040831)");
  EXPECT_EQ(WindowTitleForBuild("Jan  5 2025"), "Mirado Player  (4.00.04.250105)");
  std::string pattern = (fs::temp_directory_path() / "qv-instance-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
  auto first = AcquireInstance();
  ASSERT_TRUE(first) << first.error().message;
  auto second = AcquireInstance();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, 1);
  EXPECT_EQ(second.error().message, "Another Mirado Player is now running !");
  // Resetting the handle held by the first instance releases it, so a third acquire succeeds.
  first->reset();
  EXPECT_TRUE(AcquireInstance());
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace qv::player::engine
