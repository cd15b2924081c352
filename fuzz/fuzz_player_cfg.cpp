// fuzz-libs: player_config
// "player.cfg" and "QvCommon.bin" from disk: counts and string lengths are checked against
// what the file holds; whatever decodes encodes and decodes again to the same servers.
#include <cstdint>
#include <span>

#include "player/app/player_cfg.h"
#include "player/app/qv_common_bin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto cfg = qv::player::DecodePlayerCfg(bytes)) {
    const auto again = qv::player::DecodePlayerCfg(qv::player::EncodePlayerCfg(*cfg));
    if (!again || again->servers != cfg->servers || again->relayHost != cfg->relayHost) __builtin_trap();
  }
  qv::player::ModelTable models;
  models.entries.resize(1);
  models.entries[0].code = 0x04;
  if (auto local = qv::player::DecodeQvCommon(bytes, models))
    for (const auto& r : *local)
      if (r.serverId > 255 || r.text100.size() > 288) __builtin_trap();
  return 0;
}
