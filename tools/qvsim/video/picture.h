// The simulated cameras' pictures: a coloured background per camera, the camera number and the
// capture time in large digits, and a square that bounces across the picture, so that a viewer
// sees at once which camera, which moment and that the picture moves.
#pragma once

#include <cstdint>
#include <vector>

#include "common/frame_record.h"

namespace qvsim {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top-down rows, 3 bytes per pixel
};

// Draws camera `camera` (1-6) at `time`; `tick` moves the square. Reuses `out`'s storage.
void DrawPicture(int camera, const qv::CaptureTime& time, uint32_t tick, Picture& out);

}  // namespace qvsim
