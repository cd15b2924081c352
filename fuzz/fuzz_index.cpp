// fuzz-libs: mirado_record
// A recording pair from outside: the first two bytes give the index length (little-endian), the
// index follows, the rest is the data file. The check never reads outside either.
#include <cstdint>
#include <span>

#include "mirado/record/recording_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t n = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  const std::span<const uint8_t> index(data + 2, n), records(data + 2 + n, size - 2 - n);
  const auto c = qv::record::CheckRecording(index, records);
  if (c.goodRecords > c.entries || c.entries * 20 + c.partialBytes != n) __builtin_trap();
  return 0;
}
