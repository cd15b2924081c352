/*
 * Rebuilds a picture record's JPEG table area in place. RestoreJpegTables finds the area right
 * after the 4 bytes and the header length of the frame header. For modes other than 1 it checks
 * the carried stream key, then decodes the three parameters from the area. WriteTableArea
 * overwrites the whole area with the template, two scaled quantisation tables and the picture
 * size, after which the record's flags are rewritten. Every check runs before the first write, so
 * a dropped record is left as it was.
 */
#include "mirado/net/jpeg_restore.h"

#include <cstring>

#include "common/byte_order.h"
#include "common/frame_record.h"
#include "common/jpeg_tables.h"

namespace qv::net {
namespace {

// Picture widths and heights indexed by b; under the General rule the height row is a - 1, so a =
// 2, b = 3 gives 704 by 288.
constexpr uint16_t kGeneralWidth[5] = {176, 352, 352, 704, 704};
constexpr uint16_t kGeneralHeight[2][5] = {{112, 112, 240, 240, 480}, {144, 144, 288, 288, 576}};  // a = 1, 2
// Under the Linux rule the height row is a itself, so a = 0, b = 1 gives 352 by 240.
constexpr uint16_t kLinuxWidth[4] = {176, 352, 704, 704};
constexpr uint16_t kLinuxHeight[2][4] = {{112, 240, 240, 480}, {144, 288, 288, 576}};  // a = 0, 1
constexpr char kKeyMask[9] = "QMR_QUVA";

// Built once on first use (static initialisation is thread-safe); t 0 is the luminance table, t 1
// the chrominance table, both scaled to quality 75.
const std::array<uint8_t, 64>& BaseTable(int t) {
  static const std::array<uint8_t, 64> tables[2] = {ScaledQuantTable(kAnnexKLuminance, 75),
                                                    ScaledQuantTable(kAnnexKChrominance, 75)};
  return tables[t];
}

}  // namespace

TableRule RuleForOs(std::string_view osType) { return osType == "LINUX" ? TableRule::Linux : TableRule::General; }

// Each byte is XORed with its mask and then reduced by its offset in 8-bit arithmetic, so the
// subtraction wraps modulo 256.
TableParams ReadTableParams(const uint8_t* p) {
  return {static_cast<uint8_t>((p[5] ^ 0xC5) - 0x35), static_cast<uint8_t>((p[6] ^ 0x53) - 0x36),
          static_cast<uint8_t>((p[7] ^ 0x3F) - 0x37)};
}

bool WriteTableArea(uint8_t* area, TableRule rule, const TableParams& params) {
  uint16_t width = 0, height = 0;
  if (rule == TableRule::General) {
    if (params.a < 1 || params.a > 2 || params.b > 4) return false;
    width = kGeneralWidth[params.b];
    height = kGeneralHeight[params.a - 1][params.b];
  } else {
    if (params.a > 1 || params.b > 3) return false;
    width = kLinuxWidth[params.b];
    height = kLinuxHeight[params.a][params.b];
  }
  std::array<uint8_t, 64> tables[2];
  // Example: a base entry of 6 with q = 2 becomes 12 under General and 18 under Linux.
  const unsigned factor = rule == TableRule::General ? params.q : params.q + 1u;
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < 64; ++i) tables[t][i] = static_cast<uint8_t>(BaseTable(t)[i] * factor);
    if (rule == TableRule::Linux) tables[t][0] = 8;
  }
  std::memcpy(area, JpegTableAreaTemplate().data(), kJpegTableAreaSize);
  const std::span<uint8_t, kJpegTableAreaSize> view(area, kJpegTableAreaSize);
  SetTableAreaQuant(view, tables[0], tables[1]);
  SetTableAreaSize(view, width, height);
  return true;
}

StreamKey CarriedStreamKey(const uint8_t* area) {
  StreamKey key{};
  for (int i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(area[12 + i] ^ static_cast<uint8_t>(kKeyMask[i]));
  return key;
}

bool RestoreJpegTables(std::span<uint8_t> record, TableRule rule, StreamKeyCheck* keyCheck) {
  const auto view = FrameHeaderView::Of(record);
  if (!view) return false;
  const uint8_t mode = view->TableMode();
  if (mode == 0) return true;
  const std::size_t p = 4u + view->HeaderLength();
  if (!Fits(record.size(), p, kJpegTableAreaSize)) return false;
  uint8_t* area = record.data() + p;
  // Mode 1 skips the key check and always takes the General rule, whatever `rule` says.
  if (mode != 1 && keyCheck && !keyCheck->Accept(CarriedStreamKey(area))) return false;
  if (!WriteTableArea(area, mode == 1 ? TableRule::General : rule, ReadTableParams(area))) return false;
  const uint16_t flags = view->Flags();
  SetFlags(record.data(), mode == 1 ? 0 : static_cast<uint16_t>(flags & ~frame_flags::kTableModeMask));
  return true;
}

}  // namespace qv::net
