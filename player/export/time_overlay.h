// The time text drawn into a picture's pixels (snapshots and prints of a playing window with
// its information overlay on): dark text on an opaque light box at the top left, in a small
// bitmap font of the characters time texts use ("JUL 05,2024 14:03:09.52"). Pure code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::player {

inline constexpr int kOverlayCellWidth = 6;    // pixels per character
inline constexpr int kOverlayBoxHeight = 11;   // rows of the box
inline constexpr int kOverlayCharacters = 23;  // of the time text; the 24th digit is always 0
// The box's colour (B, G, R): the light yellow the view paints behind the text.
inline constexpr uint8_t kOverlayBackground[3] = {0xFA, 0xFF, 0xFF};

// Draws the first `kOverlayCharacters` characters of `text` into BGR pixels (rows `stride`
// bytes apart, top row first) of width x height; the box is clipped to the picture.
// Characters without a glyph are drawn as blanks.
void DrawTimeOverlay(uint8_t* bgr, int width, int height, std::size_t stride, std::string_view text);

}  // namespace qv::player
