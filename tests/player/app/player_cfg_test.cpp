/*
 * Tests the player's server list file. The current layout must round-trip, and two older layouts
 * are built with ArchiveWriter and decoded. A stored corpus file must re-encode to the same bytes.
 * Unknown layouts, cut files and impossible server counts are refused. Saving leaves the file at
 * mode 0600 with no temporary files behind, and a damaged file is moved aside as player.cfg.bad.
 */
#include "player/app/player_cfg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/byte_order.h"
#include "common/archive.h"
#include "common/platform/temp_home.h"

namespace qv::player {
namespace {

// The 300-character password exercises long strings. extra[31] is written but never decoded, so
// the round trip clears it before comparing.
PlayerCfg Sample() {
  PlayerCfg cfg;
  cfg.optionBits = 5;
  cfg.servers.push_back({kServerDirect, "HQ", "10.0.0.5", 7000, "admin", "pw", ""});
  cfg.servers.push_back({kServerRelay, "Branch", "0.0.0.0", 0, "op", std::string(300, 'p'), "0011223344AA"});
  cfg.relayHost = "relay.example";
  cfg.extra[31] = 9;
  return cfg;
}

TEST(PlayerCfg, CurrentLayoutRoundTrips) {
  const PlayerCfg cfg = Sample();
  const auto bytes = EncodePlayerCfg(cfg);
  // The first three little-endian words are the layout tag, the option bits (5) and the server
  // count (2).
  EXPECT_EQ(LoadU32LE(bytes.data()), cfg_layout::kCurrent);
  EXPECT_EQ(LoadU32LE(bytes.data() + 4), 5u);
  EXPECT_EQ(LoadU32LE(bytes.data() + 8), 2u);
  auto back = DecodePlayerCfg(bytes);
  ASSERT_TRUE(back) << back.error().message;
  PlayerCfg expected = cfg;
  expected.extra = {};  // written, never read back
  EXPECT_EQ(*back, expected);
}

TEST(PlayerCfg, OlderLayouts) {
  // In the relay layout, a count is followed by each server's kind, name, address, port, user,
  // password and relay id, then the relay host. This layout has no option bits, so they decode as
  // 0.
  ArchiveWriter relay;
  relay.U32(cfg_layout::kRelay);
  relay.I32(1);
  relay.I32(2);
  for (const char* s : {"R", "1.2.3.4"}) relay.String(s);
  relay.I32(81);
  for (const char* s : {"u", "p", "001122334455"}) relay.String(s);
  relay.String("qlnk.host");
  auto r = DecodePlayerCfg(relay.bytes());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->optionBits, 0);
  ASSERT_EQ(r->servers.size(), 1u);
  EXPECT_EQ(r->servers[0], (StoredServer{2, "R", "1.2.3.4", 81, "u", "p", "001122334455"}));
  EXPECT_EQ(r->relayHost, "qlnk.host");

  ArchiveWriter old;
  // The old layout has no kind and no relay id per server. It decodes with kind kServerDirect and
  // an empty relay id.
  old.U32(cfg_layout::kOld);
  old.I32(1);
  for (const char* s : {"Old", "5.6.7.8"}) old.String(s);
  old.I32(90);
  for (const char* s : {"u", "p"}) old.String(s);
  auto o = DecodePlayerCfg(old.bytes());
  ASSERT_TRUE(o);
  ASSERT_EQ(o->servers.size(), 1u);
  EXPECT_EQ(o->servers[0], (StoredServer{kServerDirect, "Old", "5.6.7.8", 90, "u", "p", ""}));
}

// A file written before keeps its bytes: read and written again it is the same file.
TEST(PlayerCfg, StoredFileKeepsItsBytes) {
  std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "fuzz/corpus/archive/current.cfg", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto cfg = DecodePlayerCfg(bytes);
  ASSERT_TRUE(cfg) << cfg.error().message;
  ASSERT_EQ(cfg->servers.size(), 2u);
  EXPECT_EQ(EncodePlayerCfg(*cfg), bytes);
}

TEST(PlayerCfg, BadContent) {
  // Eight bytes whose first word matches no known layout give kCfgUnknownLayout rather than
  // kCfgMalformed.
  const uint8_t unknown[] = {1, 2, 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(DecodePlayerCfg(unknown).error().code, kCfgUnknownLayout);
  auto bytes = EncodePlayerCfg(Sample());
  bytes.resize(bytes.size() - 128);  // without the trailing values, which are never read
  EXPECT_TRUE(DecodePlayerCfg(bytes));
  // Cutting the file to 40 bytes ends it inside the server list, which is malformed.
  bytes.resize(40);
  EXPECT_EQ(DecodePlayerCfg(bytes).error().code, kCfgMalformed);
  auto lying = EncodePlayerCfg(Sample());
  StoreU32LE(lying.data() + 8, 0x7FFFFFFF);  // server count far beyond the file
  EXPECT_EQ(DecodePlayerCfg(lying).error().code, kCfgMalformed);
}

TEST(PlayerCfg, FileSaveLoadAndABadFileIsKeptAside) {
  const platform::test::TempFolder folder("qv-player-cfg");
  const auto& dir = folder.path();
  const auto file = dir / kPlayerCfgFileName;
  // Lists the folder's file names in sorted order, to check what a save or a failed load left
  // behind.
  const auto names = [&] {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_TRUE(LoadPlayerCfg(file).servers.empty());  // missing: empty
  ASSERT_TRUE(SavePlayerCfg(file, Sample()));
  EXPECT_EQ(LoadPlayerCfg(file).servers.size(), 2u);
  // It holds passwords: its owner's alone, also when an older file was readable by others.
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
  // The file is widened to 0644 first, so the next save must narrow an existing file back to 0600.
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  ASSERT_TRUE(SavePlayerCfg(file, Sample()));
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(names(), std::vector<std::string>{"player.cfg"});  // no temporary file of any name is left

  // A file of garbage loads as an empty list and is renamed to player.cfg.bad, leaving no
  // player.cfg.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "garbage!";
  EXPECT_TRUE(LoadPlayerCfg(file).servers.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(names(), std::vector<std::string>{"player.cfg.bad"});
}

}  // namespace
}  // namespace qv::player
