// fuzz-libs: mirado_record
// A session settings file from outside: whatever decodes encodes and decodes to the same settings.
#include <cstdint>
#include <span>

#include "mirado/record/session_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto settings = qv::record::DecodeSessionSettings(std::span<const uint8_t>(data, size));
  if (!settings) return 0;
  auto again = qv::record::DecodeSessionSettings(qv::record::EncodeSessionSettings(*settings));
  if (!again || !(*again == *settings)) __builtin_trap();
  return 0;
}
