/*
 * Fills an encoder's input AVFrame from a JPEG by one of two paths, chosen per picture. Decode
 * reads the header on a libjpeg decompressor kept in State. When the frame is planar YUV 4:2:0 and
 * the JPEG has 2x2 luminance over 1x1 chroma, DecodeRaw writes raw planes straight into the frame,
 * and MapPlane rescales them through the shared kRange tables. Any other case aborts that
 * decompressor, decodes into the reused BGR buffer with a separate JpegDecoder, and converts in
 * FromBgr with a cached libswscale context.
 */
#include "player/export/frame_decoder.h"

#include <array>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "common/jpeg_error.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "player/playback/quva_image.h"

namespace qv::player {
namespace {

using ErrorManager = JpegErrorManager;

// The full-range to video-range tables: luminance 0-255 to 16-235, chroma to 16-240.
struct RangeTables {
  std::array<uint8_t, 256> luma{}, chroma{};
  RangeTables() {
    for (int v = 0; v < 256; ++v) {
      // Rounded scaling: v 0 gives 16, 128 gives 16 + 28159/255 = 126, and 255 gives 16 +
      // 55972/255 = 235; chroma 255 gives 240.
      luma[static_cast<std::size_t>(v)] = static_cast<uint8_t>(16 + (v * 219 + 127) / 255);
      chroma[static_cast<std::size_t>(v)] = static_cast<uint8_t>(16 + (v * 224 + 127) / 255);
    }
  }
};
// Built once at static initialisation and only read afterwards.
const RangeTables kRange;

void MapPlane(uint8_t* plane, int linesize, int width, int height, const std::array<uint8_t, 256>& table) {
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by linesize, not width, because the planes are padded past the visible
    // width.
    uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * linesize;
    for (int x = 0; x < width; ++x) row[x] = table[row[x]];
  }
}

int ReadHeader(jpeg_decompress_struct& c, ErrorManager& err, std::span<const uint8_t> jpeg) {
  // A libjpeg error during jpeg_read_header comes back here through err.jump with a nonzero value;
  // the abort leaves the kept decompressor ready for the next picture.
  if (setjmp(err.jump)) {
    jpeg_abort_decompress(&c);
    return 1;
  }
  // The memory source reads straight from `jpeg`, which must stay valid until decoding finishes or
  // is aborted.
  jpeg_mem_src(&c, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&c, TRUE);
  return 0;
}

bool IsYuv420(const jpeg_decompress_struct& c) {
  // Grey pictures with one component and non-YCbCr colour spaces take the BGR path.
  if (c.num_components != 3 || c.jpeg_color_space != JCS_YCbCr) return false;
  const jpeg_component_info* k = c.comp_info;
  // Only 2x2 luminance over 1x1 chroma is 4:2:0; 4:2:2 (2x1 luminance) and 4:4:4 (1x1) fail here.
  return k[0].h_samp_factor == 2 && k[0].v_samp_factor == 2 && k[1].h_samp_factor == 1 && k[1].v_samp_factor == 1 &&
         k[2].h_samp_factor == 1 && k[2].v_samp_factor == 1;
}

// Decodes the raw planes after ReadHeader into `frame`, whose planes hold whole 16-row blocks.
int DecodeRaw(jpeg_decompress_struct& c, ErrorManager& err, AVFrame* frame) {
  // Errors from start, raw reads or finish land here, possibly after part of the frame was
  // written.
  if (setjmp(err.jump)) {
    jpeg_abort_decompress(&c);
    return 1;
  }
  // Raw output skips upsampling and colour conversion, so Y, Cb and Cr arrive at their stored
  // resolutions.
  c.raw_data_out = TRUE;
  jpeg_start_decompress(&c);
  // With 2x2 luminance sampling, each read yields 16 luminance rows and 8 rows of each chroma
  // plane, so the pointer arrays are sized to that.
  JSAMPROW y[16], cb[8], cr[8];
  JSAMPARRAY planes[3] = {y, cb, cr};
  while (c.output_scanline < c.output_height) {
    const std::ptrdiff_t row = c.output_scanline;
    // Rows run past the picture's end to the end of its 16-row block: for height 100 the last read
    // starts at row 96 and writes rows 96 to 111, which the padded planes must hold.
    for (int i = 0; i < 16; ++i) y[i] = frame->data[0] + (row + i) * frame->linesize[0];
    for (int i = 0; i < 8; ++i) {
      // Chroma rows start at half the luminance row, so the block at row 96 writes chroma rows 48
      // to 55.
      cb[i] = frame->data[1] + (row / 2 + i) * frame->linesize[1];
      cr[i] = frame->data[2] + (row / 2 + i) * frame->linesize[2];
    }
    // A return of 0 means no rows came out; leaving the loop avoids spinning forever.
    if (jpeg_read_raw_data(&c, planes, 16) == 0) break;
  }
  jpeg_finish_decompress(&c);
  return 0;
}

struct SwsFree {
  // Lets unique_ptr free the libswscale context.
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

}  // namespace

bool FitsPlayerPicture(const JpegInfo& info) {
  // 64-bit products keep a header that claims, say, 70000 x 70000 from overflowing int before the
  // comparison.
  return info.width > 0 && info.height > 0 &&
         static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) * 3 <= kImageBufferSize;
}

// Kept between pictures: the decompressor and its error manager, a second decoder for the BGR
// path, the BGR buffer and the conversion context.
struct FrameDecoder::State {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  JpegDecoder bgrDecoder;
  std::vector<uint8_t> bgr;
  std::unique_ptr<SwsContext, SwsFree> sws;
};

FrameDecoder::FrameDecoder() : s_(std::make_unique<State>()) {
  // The error manager is linked before jpeg_create_decompress because libjpeg reports errors
  // through cinfo.err from creation on.
  InstallJpegErrorManager(s_->err);
  s_->cinfo.err = &s_->err.pub;
  jpeg_create_decompress(&s_->cinfo);
}

FrameDecoder::~FrameDecoder() { jpeg_destroy_decompress(&s_->cinfo); }

// Answered by the BGR decoder, so the kept decompressor's state is not touched.
Result<JpegInfo> FrameDecoder::ReadInfo(std::span<const uint8_t> jpeg) { return s_->bgrDecoder.ReadInfo(jpeg); }

Result<void> FrameDecoder::Decode(std::span<const uint8_t> jpeg, AVFrame* frame) {
  if (jpeg.empty()) return MakeError(-1, "JPEG: no data");
  jpeg_decompress_struct& c = s_->cinfo;
  // err.message holds libjpeg's text for the failure.
  if (ReadHeader(c, s_->err, jpeg) != 0) return MakeError(-1, std::string("JPEG: ") + s_->err.message);
  if (static_cast<int>(c.image_width) != frame->width || static_cast<int>(c.image_height) != frame->height) {
    // Every return after a successful header read aborts first, so the next Decode starts on a
    // reset decompressor.
    jpeg_abort_decompress(&c);
    return MakeError(-1, "JPEG: picture of " + std::to_string(c.image_width) + "x" + std::to_string(c.image_height) +
                             " is not the frame's size");
  }
  if (frame->format != AV_PIX_FMT_YUV420P || !IsYuv420(c)) {
    jpeg_abort_decompress(&c);
    // BGR rows are packed: a 704-wide frame gives a 2112-byte stride.
    const std::size_t stride = static_cast<std::size_t>(frame->width) * 3;
    // The buffer keeps its capacity between pictures; the other decoder reads the JPEG again from
    // its start.
    s_->bgr.resize(stride * static_cast<std::size_t>(frame->height));
    if (auto r = s_->bgrDecoder.DecodeBgr(jpeg, s_->bgr, stride); !r) return r.error();
    return FromBgr(s_->bgr.data(), stride, frame);
  }
  if (DecodeRaw(c, s_->err, frame) != 0) return MakeError(-1, std::string("JPEG: ") + s_->err.message);
  const int w = frame->width, h = frame->height;
  MapPlane(frame->data[0], frame->linesize[0], w, h, kRange.luma);
  // Chroma planes cover half the size, rounded up: width 705 gives 353 columns.
  MapPlane(frame->data[1], frame->linesize[1], (w + 1) / 2, (h + 1) / 2, kRange.chroma);
  MapPlane(frame->data[2], frame->linesize[2], (w + 1) / 2, (h + 1) / 2, kRange.chroma);
  // Counted only on the direct path.
  ++direct_;
  return {};
}

Result<void> FrameDecoder::FromBgr(const uint8_t* bgr, std::size_t stride, AVFrame* frame) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  // sws_getCachedContext takes the old context back: it returns it when the sizes and formats
  // match, otherwise frees it and makes a new one, so ownership is released into the call and
  // taken back from its result.
  s_->sws.reset(sws_getCachedContext(s_->sws.release(), frame->width, frame->height, AV_PIX_FMT_BGR24, frame->width,
                                     frame->height, format, SWS_BILINEAR, nullptr, nullptr, nullptr));
  // With no context the pointer stays empty, and the next call builds a fresh one.
  if (!s_->sws) return MakeError(-1, "no pixel conversion to the codec's format");
  const uint8_t* src[4] = {bgr, nullptr, nullptr, nullptr};
  // Packed BGR is a single plane; the other plane slots stay null.
  const int srcStride[4] = {static_cast<int>(stride), 0, 0, 0};
  // sws_scale returns the rows written, which must equal the frame height; frame width and height
  // are the picture's size, not the padded planes'.
  if (sws_scale(s_->sws.get(), src, srcStride, 0, frame->height, frame->data, frame->linesize) != frame->height)
    return MakeError(-1, "pixel conversion failed");
  return {};
}

}  // namespace qv::player
