// fuzz-libs: mirado_record
// A disk configuration file from outside: whatever decodes encodes to bytes that decode to the
// same configuration, and nothing decodes beyond the lists' limits.
#include <cstdint>
#include <span>

#include "mirado/record/disk_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto config = qv::record::DecodeDiskConfig(std::span<const uint8_t>(data, size));
  if (!config) return 0;
  if (config->disks.size() > qv::record::kMaxDisks) __builtin_trap();
  for (const auto& d : config->disks.disks())
    if (d.files.size() > qv::record::kMaxFilesPerDisk) __builtin_trap();
  const auto bytes = qv::record::EncodeDiskConfig(*config);
  auto again = qv::record::DecodeDiskConfig(bytes);
  if (!again || qv::record::EncodeDiskConfig(*again) != bytes) __builtin_trap();
  return 0;
}
