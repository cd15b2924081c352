// "player.cfg": the stored form of the player's document, next to the program. It keeps the
// recording servers with their logins, the relay host and the option bits, in the archive
// format of common/archive.h. Three layouts exist, told apart by the first integer:
//
//   0x30514000 (current): option bits, server count N, N x server, relay host, 32 x int32
//   0x30324000:           server count N, N x server, relay host
//   0x02100700:           server count N, N x old server (name, address, port, user, password)
//
// A server is: kind (1 direct, 2 through the relay), name, address, port, user, password,
// relay id. Any other first integer: nothing is read.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace qv::player {

inline constexpr const char* kPlayerCfgFileName = "player.cfg";

namespace cfg_layout {
inline constexpr uint32_t kCurrent = 0x30514000;
inline constexpr uint32_t kRelay = 0x30324000;
inline constexpr uint32_t kOld = 0x02100700;
}  // namespace cfg_layout

// Error codes of the decoder.
inline constexpr int kCfgUnknownLayout = -2;  // first integer names no layout
inline constexpr int kCfgMalformed = -1;      // short or inconsistent content

inline constexpr int kServerDirect = 1;
inline constexpr int kServerRelay = 2;

struct StoredServer {
  int32_t kind = kServerDirect;
  std::string name;
  std::string address;
  int32_t port = 0;
  std::string user;
  std::string password;
  std::string relayId;
  bool operator==(const StoredServer&) const = default;
};

struct PlayerCfg {
  uint32_t layout = cfg_layout::kCurrent;  // the layout it was read in
  int32_t optionBits = 0;
  std::vector<StoredServer> servers;
  std::string relayHost;
  std::array<int32_t, 32> extra{};  // written, never read back
  bool operator==(const PlayerCfg&) const = default;
};

// The bytes of `cfg` in the current layout (whatever layout it was read in).
std::vector<uint8_t> EncodePlayerCfg(const PlayerCfg& cfg);

// Reads any of the three layouts. kCfgUnknownLayout for another first integer; kCfgMalformed
// when the content ends early or a count cannot be right. Old-layout servers get kind 1.
Result<PlayerCfg> DecodePlayerCfg(std::span<const uint8_t> bytes);

// Reads the file. A missing file is an empty current-layout configuration. A file that does
// not decode is renamed to "<file>.bad" (so that saving later cannot destroy what it held)
// and an empty configuration is returned with a warning logged.
PlayerCfg LoadPlayerCfg(const std::filesystem::path& file);

// Replaces the file through a temporary file and a rename, so a crash never leaves half a
// file. Error -1 with the system's text.
Result<void> SavePlayerCfg(const std::filesystem::path& file, const PlayerCfg& cfg);

}  // namespace qv::player
