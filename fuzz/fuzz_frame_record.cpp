// fuzz-libs: qv_common
// Frame records from outside (a stream, a recording file): header decode, layout check and
// the name-block walk must refuse anything malformed without reading outside the input.
#include <cstdint>
#include <span>

#include "common/frame_record.h"
#include "common/index_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto h = qv::DecodeFrameHeader(bytes)) {
    const auto again = qv::EncodeFrameHeader(*h);
    if (!std::equal(again.begin(), again.end(), bytes.begin())) __builtin_trap();
  }
  if (auto layout = qv::ParseFrameRecord(bytes)) {
    std::size_t blocks = 0;
    (void)qv::ForEachNameBlock(bytes, *layout, [&](const qv::NameBlock& b) {
      if (b.offset + b.length > layout->jpegBegin) __builtin_trap();
      ++blocks;
    });
    (void)qv::FindNameBlock(bytes, qv::kServerNameBlock);
  }
  for (std::size_t off = 0; off + qv::kIndexEntrySize <= size; off += qv::kIndexEntrySize) {
    const auto e = qv::DecodeIndexEntry(bytes, off);
    if (!e || qv::EncodeIndexEntry(*e) != qv::EncodeIndexEntry(qv::DecodeIndexEntry(data + off)))
      __builtin_trap();
  }
  return 0;
}
