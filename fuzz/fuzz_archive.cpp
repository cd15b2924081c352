// fuzz-libs: mirado_record player_config
// The archive files that come from disk, all through the one archive codec: each input goes to
// every decoder (".dcf", ".wscf", "player.cfg", "QvCommon.bin"). Nothing decodes beyond the
// limits of its counts and lengths, and whatever decodes encodes to bytes that decode to the
// same content. (The order of a disk's file list whose numbers span more than half the ring
// depends on insertion order, so only the set of files is compared.)
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "mirado/record/disk_config.h"
#include "mirado/record/session_settings.h"
#include "player/app/player_cfg.h"
#include "player/app/qv_common_bin.h"

namespace {

std::vector<int> Numbers(const qv::record::CDiskEntry& d) {
  std::vector<int> v;
  for (const auto& f : d.files.files()) v.push_back(f.number);
  std::sort(v.begin(), v.end());
  return v;
}

void DiskConfig(std::span<const uint8_t> bytes) {
  namespace nr = qv::record;
  auto config = nr::DecodeDiskConfig(bytes);
  if (!config) return;
  if (config->disks.size() > nr::kMaxDisks) __builtin_trap();
  for (const auto& d : config->disks.disks())
    if (d.files.size() > nr::kMaxFilesPerDisk) __builtin_trap();
  auto again = nr::DecodeDiskConfig(nr::EncodeDiskConfig(*config));
  if (!again || again->circulation != config->circulation || again->disks.size() != config->disks.size())
    __builtin_trap();
  for (std::size_t i = 0; i < config->disks.size(); ++i) {
    const auto& a = config->disks.disks()[i];
    const auto& b = again->disks.disks()[i];
    if (!a.SameSettings(b) || a.startNumber != b.startNumber || Numbers(a) != Numbers(b)) __builtin_trap();
  }
}

void SessionSettings(std::span<const uint8_t> bytes) {
  auto settings = qv::record::DecodeSessionSettings(bytes);
  if (!settings) return;
  auto again = qv::record::DecodeSessionSettings(qv::record::EncodeSessionSettings(*settings));
  if (!again || !(*again == *settings)) __builtin_trap();
}

void PlayerConfig(std::span<const uint8_t> bytes) {
  namespace np = qv::player;
  if (auto cfg = np::DecodePlayerCfg(bytes)) {
    const auto again = np::DecodePlayerCfg(np::EncodePlayerCfg(*cfg));
    if (!again || again->servers != cfg->servers || again->relayHost != cfg->relayHost) __builtin_trap();
  }
  np::ModelTable models;
  models.entries.resize(1);
  models.entries[0].code = 0x04;
  if (auto local = np::DecodeQvCommon(bytes, models))
    for (const auto& r : *local)
      if (r.serverId > 255 || r.text100.size() > 288) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  DiskConfig(bytes);
  SessionSettings(bytes);
  PlayerConfig(bytes);
  return 0;
}
