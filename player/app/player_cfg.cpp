#include "player/app/player_cfg.h"

#include "common/archive.h"
#include "common/log.h"
#include "common/platform/atomic_file.h"
#include "player/app/file_bytes.h"

namespace qv::player {
namespace {

const Logger& Log() {
  static const Logger log("playercfg");
  return log;
}

// A server list of a few hundred entries is a few kilobytes; this is far beyond any real one.
constexpr std::size_t kPlayerCfgMaxBytes = 16u << 20;

// The smallest stored server: kind, port and five empty strings.
constexpr std::size_t kMinServerBytes = 4 + 4 + 5;
constexpr std::size_t kMinOldServerBytes = 4 + 4;

void WriteServer(ArchiveWriter& w, const StoredServer& s) {
  w.I32(s.kind);
  w.String(s.name);
  w.String(s.address);
  w.I32(s.port);
  w.String(s.user);
  w.String(s.password);
  w.String(s.relayId);
}

bool ReadServer(ArchiveReader& r, StoredServer& s, bool old) {
  if (!old && !r.I32(s.kind)) return false;
  if (!r.String(s.name) || !r.String(s.address) || !r.I32(s.port) || !r.String(s.user) || !r.String(s.password))
    return false;
  return old || r.String(s.relayId);
}

Result<void> ReadServers(ArchiveReader& r, PlayerCfg& cfg, bool old) {
  int32_t count = 0;
  const std::size_t least = old ? kMinOldServerBytes : kMinServerBytes;
  if (!r.I32(count) || count < 0 || static_cast<std::size_t>(count) > r.remaining() / least)
    return MakeError(kCfgMalformed, "player.cfg: server count does not match the file");
  cfg.servers.resize(static_cast<std::size_t>(count));
  for (StoredServer& s : cfg.servers)
    if (!ReadServer(r, s, old)) return MakeError(kCfgMalformed, "player.cfg: a server entry is cut short");
  return {};
}

// Moves a file that cannot be read out of the way, so that the next save cannot destroy
// the servers it may still hold for a person to recover.
void SetAside(const std::filesystem::path& file, const std::string& why) {
  std::filesystem::path aside = file;
  aside += ".bad";
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  Log().Warning(why + (ec ? "" : "; kept as " + aside.string()) + "; starting with no servers");
}

}  // namespace

std::vector<uint8_t> EncodePlayerCfg(const PlayerCfg& cfg) {
  ArchiveWriter w;
  w.U32(cfg_layout::kCurrent);
  w.I32(cfg.optionBits);
  w.I32(static_cast<int32_t>(cfg.servers.size()));
  for (const StoredServer& s : cfg.servers) WriteServer(w, s);
  w.String(cfg.relayHost);
  for (int32_t v : cfg.extra) w.I32(v);
  return w.Take();
}

Result<PlayerCfg> DecodePlayerCfg(std::span<const uint8_t> bytes) {
  ArchiveReader r(bytes);
  PlayerCfg cfg;
  if (!r.U32(cfg.layout) || (cfg.layout != cfg_layout::kCurrent && cfg.layout != cfg_layout::kRelay &&
                             cfg.layout != cfg_layout::kOld))
    return MakeError(kCfgUnknownLayout, "player.cfg: unknown layout");
  if (cfg.layout == cfg_layout::kCurrent && !r.I32(cfg.optionBits))
    return MakeError(kCfgMalformed, "player.cfg: cut short");
  if (auto ok = ReadServers(r, cfg, cfg.layout == cfg_layout::kOld); !ok) return ok.error();
  if (cfg.layout != cfg_layout::kOld && !r.String(cfg.relayHost))
    return MakeError(kCfgMalformed, "player.cfg: relay host cut short");
  // The 32 trailing values of the current layout are written but never read back.
  return cfg;
}

PlayerCfg LoadPlayerCfg(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return PlayerCfg{};
  auto bytes = ReadFileBytes(file, kPlayerCfgMaxBytes);
  auto cfg = bytes ? DecodePlayerCfg(*bytes) : Result<PlayerCfg>(bytes.error());
  if (cfg) return std::move(cfg).value();
  SetAside(file, cfg.error().message);
  return PlayerCfg{};
}

Result<void> SavePlayerCfg(const std::filesystem::path& file, const PlayerCfg& cfg) {
  const std::vector<uint8_t> bytes = EncodePlayerCfg(cfg);
  // The file holds the servers' logins: its owner alone may read it.
  auto saved = platform::WriteFileAtomically(file, bytes, platform::FileAccess::kOwnerOnly);
  if (!saved) return MakeError(-1, saved.error().message);
  return {};
}

}  // namespace qv::player
