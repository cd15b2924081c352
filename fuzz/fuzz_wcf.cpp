// fuzz-libs: mirado_device
// The settings file ".wcf": any bytes read as a whole file; the values read back stay in range
// and writing them keeps the file at its size.
#include <cstdint>
#include <span>

#include "mirado/device/wcf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace d = qv::device;
  d::WcfFile f = d::WcfFile::FromBytes(std::span(data, size));
  for (int i = 0; i < 6; ++i) {
    const d::WcfCamera c = f.camera(i);
    if (c.timePosition < 0 || c.timePosition > 4 || c.ptz.minimum > c.ptz.maximum) __builtin_trap();
    f.SetCamera(i, c);
  }
  f.SetServer(f.server());
  if (f.bytes().size() != d::kWcfSize) __builtin_trap();
  return 0;
}
