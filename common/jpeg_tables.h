// The standard baseline JPEG header that video servers may leave out of a picture: the
// 603-byte table area from the first quantisation table through the start-of-scan header,
// with the example tables of ITU-T T.81 Annex K. The stream client rebuilds this area in
// received pictures; the simulated video server encodes its pictures with the same tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr std::size_t kJpegTableAreaSize = 603;
using JpegTableArea = std::array<uint8_t, kJpegTableAreaSize>;

// Offsets inside the table area.
namespace table_area {
inline constexpr std::size_t kQuant0 = 5;    // 64 luminance values, zigzag order
inline constexpr std::size_t kQuant1 = 74;   // 64 chrominance values, zigzag order
inline constexpr std::size_t kHeight = 143;  // big-endian
inline constexpr std::size_t kWidth = 145;   // big-endian
}  // namespace table_area

// Zigzag position -> natural (row-major) position.
extern const std::array<uint8_t, 64> kZigzagToNatural;
// Annex K quantisation tables (K.1 luminance, K.2 chrominance), natural order.
extern const std::array<uint8_t, 64> kAnnexKLuminance;
extern const std::array<uint8_t, 64> kAnnexKChrominance;

// The template: both quantisation tables hold the Annex K values, height and width are 0.
const JpegTableArea& JpegTableAreaTemplate();

// An Annex K table scaled to the given quality with the usual rule (quality 75: each value
// v becomes (v * 50 + 50) / 100), in zigzag order, values clamped to 1..255.
std::array<uint8_t, 64> ScaledQuantTable(const std::array<uint8_t, 64>& natural, int quality);

// Writes the picture size into an area.
void SetTableAreaSize(std::span<uint8_t, kJpegTableAreaSize> area, uint16_t width, uint16_t height);
// Writes both quantisation tables (zigzag order) into an area.
void SetTableAreaQuant(std::span<uint8_t, kJpegTableAreaSize> area,
                       const std::array<uint8_t, 64>& luminance,
                       const std::array<uint8_t, 64>& chrominance);

}  // namespace qv
