// Records for the control's tests: a real JPEG of a given size behind a 60-byte frame header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/frame_record.h"
#include "common/jpeg_codec.h"

namespace qv::control::test {

inline std::vector<uint8_t> MakeRecord(int width, int height, int camera, CaptureTime time, uint16_t flags = 0,
                                       uint8_t grey = 0x80) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, grey);
  std::vector<uint8_t> jpeg;
  JpegEncoder encoder;
  if (!encoder.EncodeBgr(pixels.data(), width, height, static_cast<std::size_t>(width) * 3, 80, false, jpeg)) return {};
  FrameHeader h;
  h.camera = static_cast<uint16_t>(camera);
  h.time = time;
  h.flags = flags;
  h.totalLength = static_cast<uint32_t>(kFrameHeaderSize + jpeg.size() - 2);
  const auto fixed = EncodeFrameHeader(h);
  // Sized once and filled (appending to a vector built from the header makes GCC 12 see a write
  // past it in optimised builds).
  std::vector<uint8_t> out(h.totalLength);
  std::copy(jpeg.begin() + 2, jpeg.end(), std::copy(fixed.begin(), fixed.end(), out.begin()));
  return out;
}

}  // namespace qv::control::test
