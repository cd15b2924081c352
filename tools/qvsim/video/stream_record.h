// The records of the simulated stream: a picture encoded with exactly the quantisation tables
// that the receiver's rebuild rule produces for the table parameters (a, b, q), laid out as the
// stream carries it in each of the four JPEG table modes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/frame_record.h"
#include "common/result.h"
#include "tools/qvsim/video/picture.h"

namespace qvsim {

// Which rule the receiver applies: the general one, or the one for "LINUX" servers.
enum class TableRule { General, Linux };

// a: video standard (general 1 or 2, "LINUX" 0 or 1; the first is the 60-field standard),
// b: picture size (general 0-4, "LINUX" 0-3), q: quantisation factor.
struct TableParams {
  int a = 1;
  int b = 2;
  int q = 1;
};

struct Geometry {
  int width = 0;
  int height = 0;
};

// The picture size the receiver writes into the rebuilt header; error when a or b is out of range.
qv::Result<Geometry> RuleGeometry(TableRule rule, const TableParams& p);

// Both quantisation tables (zigzag order) of the rule; error when a value would be 0 (the
// receiver's tables must make a decodable picture).
qv::Result<std::array<std::array<uint8_t, 64>, 2>> RuleQuantTables(TableRule rule, int q);

// The 8 table parameter bytes as the receiver reads them at P[0..7] (P[5..7] hold a, b, q).
std::array<uint8_t, 8> EncodeTableParams(const TableParams& p);

// Encodes pictures as baseline JPEGs whose bytes after the start-of-image marker are exactly the
// 603-byte table area (quantisation tables, frame header, Annex K Huffman tables, scan header),
// followed by the entropy-coded data and the end-of-image marker.
class PictureEncoder {
 public:
  PictureEncoder();
  ~PictureEncoder();
  PictureEncoder(const PictureEncoder&) = delete;
  PictureEncoder& operator=(const PictureEncoder&) = delete;
  // The plain JPEG; error when libjpeg fails or its output does not have the expected layout.
  qv::Result<void> Encode(const Picture& picture, const std::array<std::array<uint8_t, 64>, 2>& tables,
                          std::vector<uint8_t>& jpeg);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Builds the record of `jpeg` (a plain JPEG from PictureEncoder) as it travels in `mode` (0-3):
// mode 0 complete; mode 1 without the table area, the parameters in 8 extension bytes;
// mode 2 with the area, the parameters at P[5..7] and the masked stream key at P[12..19];
// mode 3 without the area, parameters and key in 20 extension bytes. `header` gives every other
// field; header length, total length and flags are set here.
std::vector<uint8_t> BuildWireRecord(qv::FrameHeader header, int mode, const TableParams& params,
                                     std::span<const uint8_t, 8> streamKey, std::span<const uint8_t> jpeg);

}  // namespace qvsim
