// fuzz-libs: player_search
// Catalogues ("SavedList.bin", "rvs_idx_list.cfg") and the folder configuration "rvs_qv.cfg":
// the input is a catalogue, and also one 5848-byte record placed in the slot its first byte
// names of an otherwise empty configuration (a whole file is 1.5 MB).
#include <cstdint>
#include <span>
#include <vector>

#include "player/search/catalogue.h"
#include "player/search/folder_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace np = qv::player;
  const std::span<const uint8_t> bytes(data, size);
  const auto ids = np::DecodeCatalogue(bytes);
  if (ids.size() > np::kCatalogueMaxIds || (!ids.empty() && np::EncodeCatalogue(ids).size() > size)) __builtin_trap();
  if (size == 0) return 0;
  // Only the slot the last input wrote is cleared: clearing the whole 1.5 MB for every input
  // made this target a hundred times slower.
  static std::vector<uint8_t> config(np::kFolderConfigSize);
  static std::size_t written = 0;
  const auto record = [](std::size_t slot) { return config.begin() + static_cast<std::ptrdiff_t>(slot * np::kFolderRecordSize); };
  std::fill_n(record(written), np::kFolderRecordSize, 0);
  const std::size_t slot = data[0];
  std::copy(data + 1, data + std::min(size, np::kFolderRecordSize + 1), record(slot));
  written = slot;
  if (auto servers = np::DecodeFolderConfig(config, nullptr))
    for (const auto& s : *servers)
      if (s.cameras > np::kRecordCameras || s.record.SiteId() != slot) __builtin_trap();
  return 0;
}
