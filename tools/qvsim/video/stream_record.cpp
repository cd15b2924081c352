/*
 * Turns a rendered Picture into a JPEG with the receiver's quantisation tables and wraps it as a
 * frame record for the wire. RuleGeometry and RuleQuantTables derive the picture size and the two
 * tables from TableParams under either rule. PictureEncoder::Encode compresses with libjpeg using
 * those tables and checks that the bytes after the start marker equal the expected table area.
 * BuildWireRecord then splits such a JPEG into its table area and scan data and lays out the
 * header, extension and area according to the mode. The compressor lives in State and is reused
 * across Encode calls.
 */
#include "tools/qvsim/video/stream_record.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "common/byte_order.h"
#include "common/jpeg_tables.h"

namespace qvsim {
namespace {

// Widths are indexed by b, heights by rule row and then b: the general rule with a=2, b=3 gives
// 704x288, and the LINUX rule with a=0, b=2 gives 704x240.
constexpr int kGeneralWidth[5] = {176, 352, 352, 704, 704};
constexpr int kGeneralHeight[2][5] = {{112, 112, 240, 240, 480}, {144, 144, 288, 288, 576}};
constexpr int kLinuxWidth[4] = {176, 352, 704, 704};
constexpr int kLinuxHeight[2][4] = {{112, 240, 240, 480}, {144, 288, 288, 576}};
constexpr char kKeyMask[9] = "QMR_QUVA";

struct ErrorJump {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's error_exit must not return. This one formats the message into the enclosing ErrorJump,
// reachable through the cast because pub is its first member, and jumps back into Compress.
void OnError(j_common_ptr c) {
  auto* e = reinterpret_cast<ErrorJump*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

}  // namespace

qv::Result<Geometry> RuleGeometry(TableRule rule, const TableParams& p) {
  if (rule == TableRule::General) {
    if (p.a < 1 || p.a > 2 || p.b < 0 || p.b > 4) return qv::MakeError(-1, "general rule: a must be 1-2, b 0-4");
    return Geometry{kGeneralWidth[p.b], kGeneralHeight[p.a - 1][p.b]};
  }
  if (p.a < 0 || p.a > 1 || p.b < 0 || p.b > 3) return qv::MakeError(-1, "LINUX rule: a must be 0-1, b 0-3");
  return Geometry{kLinuxWidth[p.b], kLinuxHeight[p.a][p.b]};
}

qv::Result<std::array<std::array<uint8_t, 64>, 2>> RuleQuantTables(TableRule rule, int q) {
  const std::array<uint8_t, 64> bases[2] = {qv::ScaledQuantTable(qv::kAnnexKLuminance, 75),
                                            qv::ScaledQuantTable(qv::kAnnexKChrominance, 75)};
  std::array<std::array<uint8_t, 64>, 2> tables{};
  // The LINUX rule adds one to q, so a base value of 10 with q=2 becomes 20 under the general rule
  // and 30 under LINUX.
  const int factor = rule == TableRule::General ? q : q + 1;
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < 64; ++i) tables[t][i] = static_cast<uint8_t>(bases[t][i] * factor);
    // Under LINUX the first entry is 8 whatever the factor.
    if (rule == TableRule::Linux) tables[t][0] = 8;
    // Under the general rule q=0 makes every entry zero, and it is rejected here.
    for (uint8_t v : tables[t])
      if (v == 0) return qv::MakeError(-1, "quantisation factor " + std::to_string(q) + " gives a zero table value");
  }
  return tables;
}

// The first five bytes are fixed; the last three carry a, b and q, each shifted by its own
// constant and then XORed with another.
std::array<uint8_t, 8> EncodeTableParams(const TableParams& p) {
  return {0xFF, 0xDB, 0x00, 0x43, 0x00,
          static_cast<uint8_t>((p.a + 0x35) ^ 0xC5), static_cast<uint8_t>((p.b + 0x36) ^ 0x53),
          static_cast<uint8_t>((p.q + 0x37) ^ 0x3F)};
}

struct PictureEncoder::State {
  jpeg_compress_struct c{};
  ErrorJump err{};
};

PictureEncoder::PictureEncoder() : s_(std::make_unique<State>()) {
  // jpeg_std_error fills in pub, and replacing error_exit afterwards sends fatal errors to OnError
  // instead of libjpeg's default exit.
  s_->c.err = jpeg_std_error(&s_->err.pub);
  s_->err.pub.error_exit = OnError;
  jpeg_create_compress(&s_->c);
}

PictureEncoder::~PictureEncoder() { jpeg_destroy_compress(&s_->c); }

namespace {

// Holds no C++ objects across setjmp: returns 0 or 1 (message in err).
int Compress(jpeg_compress_struct& c, ErrorJump& err, const Picture& p, const uint8_t (*zigzag)[64],
             unsigned char** out, unsigned long* size) {
  // setjmp returns nonzero when OnError jumps back; jpeg_abort_compress resets the compressor so
  // that State works for the next Encode.
  if (setjmp(err.jump)) {
    jpeg_abort_compress(&c);
    return 1;
  }
  // jpeg_mem_dest allocates the output buffer itself when *out is null, which is why Encode
  // releases it with std::free on both paths.
  jpeg_mem_dest(&c, out, size);
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // Without JFIF or Adobe markers, optimised Huffman tables or restart markers, the bytes after
  // the start marker are just the tables and frame header that Encode compares with the expected
  // area.
  c.write_JFIF_header = FALSE;
  c.write_Adobe_marker = FALSE;
  c.optimize_coding = FALSE;
  c.restart_interval = 0;
  c.restart_in_rows = 0;
  jpeg_set_quality(&c, 75, TRUE);  // allocates both tables; their values are replaced below
  for (int t = 0; t < 2; ++t)
    for (int z = 0; z < 64; ++z) c.quant_tbl_ptrs[t]->quantval[qv::kZigzagToNatural[z]] = zigzag[t][z];
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // Rows lie one after another, width*3 bytes each; the const_cast is needed because libjpeg's
    // row type is not const.
    JSAMPROW row = const_cast<uint8_t*>(&p.rgb[static_cast<std::size_t>(c.next_scanline) * p.width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  return 0;
}

}  // namespace

qv::Result<void> PictureEncoder::Encode(const Picture& picture,
                                        const std::array<std::array<uint8_t, 64>, 2>& tables,
                                        std::vector<uint8_t>& jpeg) {
  uint8_t zigzag[2][64];
  // The tables are copied into a plain array so that Compress, which keeps no C++ objects across
  // setjmp, gets them through a raw pointer.
  for (int t = 0; t < 2; ++t) std::memcpy(zigzag[t], tables[t].data(), 64);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int failed = Compress(s_->c, s_->err, picture, zigzag, &out, &size);
  if (failed) {
    std::free(out);
    return qv::MakeError(-1, std::string("JPEG encoding failed: ") + s_->err.message);
  }
  jpeg.assign(out, out + size);
  std::free(out);
  // The bytes after the start-of-image marker must be the receiver's table area.
  qv::JpegTableArea expected = qv::JpegTableAreaTemplate();
  qv::SetTableAreaQuant(expected, tables[0], tables[1]);
  qv::SetTableAreaSize(expected, static_cast<uint16_t>(picture.width), static_cast<uint16_t>(picture.height));
  // The output must hold at least the start marker, the whole table area and two more bytes.
  if (jpeg.size() < 2 + expected.size() + 2 || std::memcmp(jpeg.data() + 2, expected.data(), expected.size()) != 0)
    return qv::MakeError(-1, "libjpeg's output does not start with the standard table area");
  return {};
}

std::vector<uint8_t> BuildWireRecord(qv::FrameHeader header, int mode, const TableParams& params,
                                     std::span<const uint8_t, 8> streamKey, std::span<const uint8_t> jpeg) {
  // jpeg must come from Encode: two bytes of start marker, then the table area, then everything
  // else counted as scan data.
  const std::span<const uint8_t> area = jpeg.subspan(2, qv::kJpegTableAreaSize);
  const std::span<const uint8_t> scan = jpeg.subspan(2 + qv::kJpegTableAreaSize);
  const auto encoded = EncodeTableParams(params);
  std::vector<uint8_t> ext;  // the extension bytes
  std::vector<uint8_t> wireArea;
  // The low two bits of mode are carried in flags.
  uint16_t flags = static_cast<uint16_t>(mode & 3);
  std::array<uint8_t, 8> maskedKey{};
  // The key is XORed byte by byte with the first eight characters of kKeyMask; its terminating
  // null is not used.
  for (int i = 0; i < 8; ++i) maskedKey[i] = static_cast<uint8_t>(streamKey[i] ^ kKeyMask[i]);
  // Mode 0 sends the area unchanged. Mode 1 sends no area, only the eight encoded bytes as an
  // extension with kExtension set. Mode 2 sends the area with bytes 5-7 replaced by the encoded
  // parameters and bytes 12-19 by the masked key. Mode 3 moves the first 20 area bytes into the
  // extension, applies the same replacements there and sends no area.
  if (mode == 0 || mode == 2) wireArea.assign(area.begin(), area.end());
  if (mode == 1) {
    ext.assign(encoded.begin(), encoded.end());
    flags |= qv::frame_flags::kExtension;
  } else if (mode == 2) {
    std::copy(encoded.begin() + 5, encoded.end(), wireArea.begin() + 5);
    std::copy(maskedKey.begin(), maskedKey.end(), wireArea.begin() + 12);
  } else if (mode == 3) {
    ext.assign(area.begin(), area.begin() + 20);
    std::copy(encoded.begin() + 5, encoded.end(), ext.begin() + 5);
    std::copy(maskedKey.begin(), maskedKey.end(), ext.begin() + 12);
  }
  // headerLength grows by the extension size, so mode 1 adds 8 and mode 3 adds 20, while
  // totalLength also counts the area and the scan data.
  header.headerLength = static_cast<uint16_t>(qv::kBareHeaderLength + ext.size());
  header.flags = flags;
  header.totalLength = static_cast<uint32_t>(qv::kFrameHeaderSize + ext.size() + wireArea.size() + scan.size());
  const auto fixed = qv::EncodeFrameHeader(header);
  // Sized once and filled part by part (appending to a reserved empty vector makes GCC 12 see a
  // write into a region of size 0 in optimised builds).
  std::vector<uint8_t> record(header.totalLength);
  auto out = std::copy(fixed.begin(), fixed.end(), record.begin());
  out = std::copy(ext.begin(), ext.end(), out);
  out = std::copy(wireArea.begin(), wireArea.end(), out);
  std::copy(scan.begin(), scan.end(), out);
  return record;
}

}  // namespace qvsim
