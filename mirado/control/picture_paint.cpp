/*
 * Plans and performs the painting of a camera picture. PlanPainting decides from the JPEG size,
 * window size, mirroring and time position how output rows and columns map to the source and where
 * the time box sits; RenderPainted applies that plan to decoded top-down BGR pixels. The time text
 * comes from TimeText and is drawn in a built-in 4 x 7 dot font inside an opaque box. No state is
 * kept between calls.
 */
#include "mirado/control/picture_paint.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace qv::control {
namespace {

constexpr std::array<std::string_view, 13> kMonths{"Dec", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "JUL", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A 4 x 7 font for the characters of time texts: 7 rows, '#' = ink.
struct Glyph {
  char c;
  const char* rows[7];
};
constexpr Glyph kFont[] = {
    {'0', {".##.", "#..#", "#.##", "##.#", "#..#", "#..#", ".##."}},
    {'1', {"..#.", ".##.", "..#.", "..#.", "..#.", "..#.", ".###"}},
    {'2', {".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"}},
    {'3', {"###.", "...#", "...#", ".##.", "...#", "...#", "###."}},
    {'4', {"#..#", "#..#", "#..#", "####", "...#", "...#", "...#"}},
    {'5', {"####", "#...", "###.", "...#", "...#", "#..#", ".##."}},
    {'6', {".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."}},
    {'7', {"####", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."}},
    {'8', {".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."}},
    {'9', {".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."}},
    {',', {"....", "....", "....", "....", "....", ".#..", "#..."}},
    {'.', {"....", "....", "....", "....", "....", "....", ".#.."}},
    {':', {"....", ".#..", "....", "....", "....", ".#..", "...."}},
    {'A', {".##.", "#..#", "#..#", "####", "#..#", "#..#", "#..#"}},
    {'D', {"###.", "#..#", "#..#", "#..#", "#..#", "#..#", "###."}},
    {'F', {"####", "#...", "#...", "###.", "#...", "#...", "#..."}},
    {'J', {"...#", "...#", "...#", "...#", "...#", "#..#", ".##."}},
    {'L', {"#...", "#...", "#...", "#...", "#...", "#...", "####"}},
    {'M', {"#..#", "####", "####", "#..#", "#..#", "#..#", "#..#"}},
    {'N', {"#..#", "##.#", "##.#", "#.##", "#.##", "#..#", "#..#"}},
    {'O', {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."}},
    {'S', {".###", "#...", "#...", ".##.", "...#", "...#", "###."}},
    {'U', {"#..#", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."}},
    {'a', {"....", "....", ".##.", "...#", ".###", "#..#", ".###"}},
    {'b', {"#...", "#...", "###.", "#..#", "#..#", "#..#", "###."}},
    {'c', {"....", "....", ".###", "#...", "#...", "#...", ".###"}},
    {'e', {"....", "....", ".##.", "#..#", "####", "#...", ".###"}},
    {'g', {"....", ".###", "#..#", "#..#", ".###", "...#", "###."}},
    {'n', {"....", "....", "###.", "#..#", "#..#", "#..#", "#..#"}},
    {'o', {"....", "....", ".##.", "#..#", "#..#", "#..#", ".##."}},
    {'p', {"....", "###.", "#..#", "#..#", "###.", "#...", "#..."}},
    {'r', {"....", "....", "#.##", "##..", "#...", "#...", "#..."}},
    {'t', {".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"}},
    {'u', {"....", "....", "#..#", "#..#", "#..#", "#..#", ".###"}},
    {'v', {"....", "....", "#..#", "#..#", "#..#", ".##.", ".##."}},
    {'y', {"....", "#..#", "#..#", ".###", "...#", "...#", ".##."}},
    {'?', {".##.", "#..#", "...#", "..#.", "..#.", "....", "..#."}},
};

// Linear search; a character missing from the font gives nullptr and is drawn as a blank cell.
const Glyph* FindGlyph(char c) {
  for (const auto& g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // a blank
}

// Writes the same value to all three channels; pixels are 3 bytes, row after row with no padding,
// so (x 2, y 1) in a 10-wide image starts at byte 36. Coordinates outside the picture are skipped,
// which clips the box.
void SetPixel(BgrImage& img, int x, int y, uint8_t value) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 3];
  p[0] = p[1] = p[2] = value;
}

// The text box, opaque: white background, black text, clipped to the picture.
void DrawTimeText(BgrImage& img, int x0, int y0, std::string_view text) {
  // The whole box is painted white before the text so the text reads on any picture.
  for (int y = 0; y < kTimeBoxHeight; ++y)
    for (int x = 0; x < kTimeBoxWidth; ++x) SetPixel(img, x0 + x, y0 + y, 0xFF);
  // Text starts 2 pixels in and 3 rows down, each cell 5 wide (4 of glyph, 1 gap): a 24-character
  // time text ends at x0 + 122, inside the 129-wide box, and the 7 glyph rows end at row 9 of 13.
  int x = x0 + 2;
  for (char c : text) {
    if (const Glyph* g = FindGlyph(c))
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 4; ++col)
          if (g->rows[row][col] == '#') SetPixel(img, x + col, y0 + 3 + row, 0);
    x += 5;
  }
}

}  // namespace

std::string_view MonthName(int month) {
  return month >= 0 && month < static_cast<int>(kMonths.size()) ? kMonths[month] : "???";
}

std::string TimeText(const CaptureTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %02d,%04d %02d:%02d:%02d.%03d", std::string(MonthName(t.month)).c_str(),
                t.day, t.year, t.hour, t.minute, t.second, t.hundredths * 10);
  return text;
}

void PlanPainting(int jw, int jh, int windowWidth, int windowHeight, bool mirrorH, bool mirrorV,
                  TimePosition position, PictureInfo& info) {
  info.jpegWidth = jw;
  info.jpegHeight = jh;
  info.width = jw;
  info.height = jh;
  info.doubleLines = info.oneField = info.halveWidth = false;
  info.mirrorH = mirrorH;
  info.mirrorV = mirrorV;
  info.timePosition = position;
  // A 704 x 240 or 704 x 288 picture is a single field and becomes 704 x 480 or 704 x 576 with
  // doubled lines; a full 704 x 480 or 704 x 576 frame keeps its size but shows one field when the
  // window is smaller in either direction.
  if (jw == 704 && (jh == 240 || jh == 288)) {
    info.doubleLines = true;
    info.height = jh * 2;
  } else if (jw == 704 && (jh == 480 || jh == 576) && (windowWidth < jw || windowHeight < jh)) {
    info.oneField = true;
  }
  info.timeX = info.timeY = 0;
  // Without a time text the box stays at 0,0 and small pictures are not halved, since halving
  // comes after this return.
  if (position == TimePosition::None) return;
  if (jw == 352 && (jh == 112 || jh == 144)) {
    info.halveWidth = true;
    info.width = 176;
  }
  const int w = info.width, h = info.height;
  switch (position) {
    // TopLeft keeps 0,0. TopRight keeps at least 2: a 176-wide picture gets x 47, a 100-wide one x
    // 2. BottomRight on 704 x 480 gives (575, 467).
    case TimePosition::TopRight: info.timeX = std::max(w - kTimeBoxWidth, 2); break;
    case TimePosition::BottomLeft: info.timeY = h - kTimeBoxHeight; break;
    case TimePosition::BottomRight:
      info.timeX = w - kTimeBoxWidth;
      info.timeY = h - kTimeBoxHeight;
      break;
    default: break;
  }
}

BgrImage RenderPainted(const BgrImage& src, const PictureInfo& info) {
  BgrImage out;
  out.width = info.width;
  out.height = info.height;
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
  // Every output pixel starts black, so an empty source yields a black picture of the planned
  // size.
  if (src.width <= 0 || src.height <= 0) return out;
  for (int y = 0; y < out.height; ++y) {
    int sy = info.doubleLines ? y / 2 : y;
    if (info.oneField) sy &= ~1;  // each even line over the following odd one
    if (info.mirrorV) sy = src.height - 1 - sy;
    sy = std::clamp(sy, 0, src.height - 1);
    for (int x = 0; x < out.width; ++x) {
      // Halving takes every second column (x 10 reads column 20); the clamps keep any mapped index
      // inside the source.
      int sx = info.halveWidth ? x * 2 : x;
      if (info.mirrorH) sx = src.width - 1 - sx;
      sx = std::clamp(sx, 0, src.width - 1);
      std::memcpy(&out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 3],
                  &src.pixels[(static_cast<std::size_t>(sy) * src.width + sx) * 3], 3);
    }
  }
  // The time text is drawn after mirroring, so it is never mirrored itself.
  if (info.timePosition != TimePosition::None) DrawTimeText(out, info.timeX, info.timeY, info.timeText);
  return out;
}

}  // namespace qv::control
