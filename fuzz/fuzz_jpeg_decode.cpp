// fuzz-libs: qv_common
// Pictures from outside go through libjpeg; every error must come back as a result.
#include <cstdint>
#include <span>
#include <vector>

#include "common/jpeg_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::JpegDecoder decoder;
  static std::vector<uint8_t> pixels(704 * 576 * 3);
  const std::span<const uint8_t> bytes(data, size);
  if (auto info = decoder.ReadInfo(bytes); info && info->width > 0 && info->width <= 704) {
    (void)decoder.DecodeBgr(bytes, pixels, 704 * 3, (size & 1) != 0);
  }
  return 0;
}
