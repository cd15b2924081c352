/*
 * Renders a camera's test picture into an RGB buffer: a background colour per camera with a
 * vertical gradient, the camera label and the capture time drawn in a small bitmap font, and a
 * square whose horizontal position follows tick. Fill is the only function that writes pixels, and
 * it clips each rectangle to the picture, so Text and DrawPicture may draw partly outside it.
 */
#include "tools/qvsim/video/picture.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qvsim {
namespace {

// A 5x7 font for the few characters the pictures show: one byte per row, bit 4 leftmost.
struct Glyph {
  char c;
  std::array<uint8_t, 7> rows;
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// A linear search over the table; Text skips characters without a glyph but still advances past
// them.
const Glyph* Find(char c) {
  for (const auto& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

struct Rgb {
  uint8_t r, g, b;
};

void Fill(Picture& p, int x0, int y0, int w, int h, Rgb c) {
  // Clipping at both ends: x0 = -3 with w = 10 fills columns 0 to 6 only.
  const int x1 = std::min(p.width, x0 + w), y1 = std::min(p.height, y0 + h);
  for (int y = std::max(0, y0); y < y1; ++y)
    for (int x = std::max(0, x0); x < x1; ++x) {
      uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
    }
}

// Draws `text` with its top left at (x, y), each font pixel `scale` picture pixels wide.
void Text(Picture& p, int x, int y, const char* text, int scale, Rgb c) {
  // Each character advances six font columns, five for the glyph and one as a gap, times scale.
  for (; *text; ++text, x += 6 * scale) {
    const Glyph* g = Find(*text);
    if (!g) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->rows[row] & (0x10 >> col)) Fill(p, x + col * scale, y + row * scale, scale, scale, c);
  }
}

constexpr Rgb kBackgrounds[6] = {{40, 70, 140}, {40, 120, 60}, {140, 60, 40},
                                 {110, 40, 120}, {30, 110, 120}, {120, 110, 30}};

}  // namespace

void DrawPicture(int camera, const qv::CaptureTime& time, uint32_t tick, Picture& out) {
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  // Camera 1 takes the first colour; the modulo repeats the six colours for higher numbers.
  const Rgb bg = kBackgrounds[(camera - 1) % 6];
  for (int y = 0; y < out.height; ++y) {  // a soft vertical gradient
    // shade runs from 0 to at most 59, and only half of it is added, so a channel rises by at most
    // 29; the brightest background channel, 140, reaches 169 and stays inside uint8_t.
    const int shade = y * 60 / std::max(1, out.height);
    Fill(out, 0, y, out.width, 1,
         {static_cast<uint8_t>(bg.r + shade / 2), static_cast<uint8_t>(bg.g + shade / 2),
          static_cast<uint8_t>(bg.b + shade / 2)});
  }
  // Gives scale 1 for widths below 352, 2 at 352 and 4 at 704.
  const int scale = std::max(1, out.width / 176);
  char line[32];
  std::snprintf(line, sizeof line, "CAM %d", camera);
  Text(out, 4 * scale, 4 * scale, line, 2 * scale, {255, 255, 255});
  std::snprintf(line, sizeof line, "%02d:%02d:%02d.%02d", time.hour, time.minute, time.second, time.hundredths);
  // The time line starts 12 scale units above the bottom, which leaves room for the 7-unit glyph
  // height.
  Text(out, 4 * scale, out.height - 12 * scale, line, scale, {255, 255, 0});
  // The square bounces between the left and right edges.
  const int side = std::max(8, out.height / 6);
  const int span = std::max(1, out.width - side);
  // pos runs from 0 to 2*span-1: the first half moves right and the second half is mirrored to
  // move left, so with span 100 a pos of 150 puts the square at x 50. Each tick moves it 4*scale
  // pixels.
  const int pos = static_cast<int>((tick * 4u * static_cast<uint32_t>(scale)) % (2u * static_cast<uint32_t>(span)));
  const int x = pos < span ? pos : 2 * span - pos;
  Fill(out, x, out.height / 2 - side / 2, side, side, {250, 250, 250});
}

}  // namespace qvsim
