// fuzz-libs: mirado_record
// A disk configuration file from outside: nothing decodes beyond the lists' limits, and whatever
// decodes encodes to bytes that decode to the same disks with the same files. (The order of a
// file list whose numbers span more than half the ring depends on insertion order, so only the
// set of files is compared.)
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "mirado/record/disk_config.h"

namespace {
std::vector<int> Numbers(const qv::record::CDiskEntry& d) {
  std::vector<int> v;
  for (const auto& f : d.files.files()) v.push_back(f.number);
  std::sort(v.begin(), v.end());
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto config = qv::record::DecodeDiskConfig(std::span<const uint8_t>(data, size));
  if (!config) return 0;
  if (config->disks.size() > qv::record::kMaxDisks) __builtin_trap();
  for (const auto& d : config->disks.disks())
    if (d.files.size() > qv::record::kMaxFilesPerDisk) __builtin_trap();
  auto again = qv::record::DecodeDiskConfig(qv::record::EncodeDiskConfig(*config));
  if (!again || again->circulation != config->circulation || again->disks.size() != config->disks.size())
    __builtin_trap();
  for (std::size_t i = 0; i < config->disks.size(); ++i) {
    const auto& a = config->disks.disks()[i];
    const auto& b = again->disks.disks()[i];
    if (!a.SameSettings(b) || a.startNumber != b.startNumber || Numbers(a) != Numbers(b)) __builtin_trap();
  }
  return 0;
}
