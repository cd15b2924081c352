#include "player/app/player_cfg.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/byte_order.h"
#include "player/app/archive.h"

namespace qv::player {
namespace {

TEST(Archive, StringLengthForms) {
  struct Case {
    std::size_t length;
    std::vector<uint8_t> prefix;
  } cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    ArchiveWriter w;
    w.String(std::string(c.length, 'x'));
    const auto& b = w.bytes();
    ASSERT_EQ(b.size(), c.prefix.size() + c.length) << c.length;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin())) << c.length;
    ArchiveReader r(b);
    const auto s = r.String();
    ASSERT_TRUE(s) << c.length;
    EXPECT_EQ(s->size(), c.length);
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(Archive, LyingLengthFailsWithoutReading) {
  const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
  ArchiveReader r(bytes);
  EXPECT_FALSE(r.String());
  EXPECT_TRUE(r.failed());
  EXPECT_FALSE(r.Int32());
}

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
  ArchiveWriter relay;
  relay.UInt32(cfg_layout::kRelay);
  relay.Int32(1);
  relay.Int32(2);
  for (const char* s : {"R", "1.2.3.4"}) relay.String(s);
  relay.Int32(81);
  for (const char* s : {"u", "p", "001122334455"}) relay.String(s);
  relay.String("qlnk.host");
  auto r = DecodePlayerCfg(relay.bytes());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->optionBits, 0);
  ASSERT_EQ(r->servers.size(), 1u);
  EXPECT_EQ(r->servers[0], (StoredServer{2, "R", "1.2.3.4", 81, "u", "p", "001122334455"}));
  EXPECT_EQ(r->relayHost, "qlnk.host");

  ArchiveWriter old;
  old.UInt32(cfg_layout::kOld);
  old.Int32(1);
  for (const char* s : {"Old", "5.6.7.8"}) old.String(s);
  old.Int32(90);
  for (const char* s : {"u", "p"}) old.String(s);
  auto o = DecodePlayerCfg(old.bytes());
  ASSERT_TRUE(o);
  ASSERT_EQ(o->servers.size(), 1u);
  EXPECT_EQ(o->servers[0], (StoredServer{kServerDirect, "Old", "5.6.7.8", 90, "u", "p", ""}));
}

TEST(PlayerCfg, BadContent) {
  const uint8_t unknown[] = {1, 2, 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(DecodePlayerCfg(unknown).error().code, kCfgUnknownLayout);
  auto bytes = EncodePlayerCfg(Sample());
  bytes.resize(bytes.size() - 128);  // without the trailing values, which are never read
  EXPECT_TRUE(DecodePlayerCfg(bytes));
  bytes.resize(40);
  EXPECT_EQ(DecodePlayerCfg(bytes).error().code, kCfgMalformed);
  auto lying = EncodePlayerCfg(Sample());
  StoreU32LE(lying.data() + 8, 0x7FFFFFFF);  // server count far beyond the file
  EXPECT_EQ(DecodePlayerCfg(lying).error().code, kCfgMalformed);
}

TEST(PlayerCfg, FileSaveLoadAndABadFileIsKeptAside) {
  const auto dir = std::filesystem::temp_directory_path() / "player_cfg_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto file = dir / kPlayerCfgFileName;
  EXPECT_TRUE(LoadPlayerCfg(file).servers.empty());  // missing: empty
  ASSERT_TRUE(SavePlayerCfg(file, Sample()));
  EXPECT_EQ(LoadPlayerCfg(file).servers.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / "player.cfg.tmp"));

  std::ofstream(file, std::ios::binary | std::ios::trunc) << "garbage!";
  EXPECT_TRUE(LoadPlayerCfg(file).servers.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::exists(dir / "player.cfg.bad"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::player
