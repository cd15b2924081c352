/*
 * Wraps one libjpeg decompressor and one compressor, each created once in its constructor with the
 * shared error manager and reused for every picture. Each libjpeg call sequence runs inside a
 * small free function that calls setjmp first. On an error, OnJpegError formats the text into
 * err.message and jumps back, and the function aborts the libjpeg object and returns 1. The
 * calling method then turns err.message into a Result. Decoding reads the header first and then
 * fills caller rows. Encoding writes into a buffer from jpeg_mem_dest, which is copied into the
 * caller's vector and freed.
 */
#include "common/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/jpeg_error.h"

namespace qv {

using ErrorManager = JpegErrorManager;

struct JpegDecoder::State {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  // Holds up to 16 row pointers, one batch for each jpeg_read_scanlines call.
  JSAMPROW rows[16]{};
};

JpegDecoder::JpegDecoder() : s_(std::make_unique<State>()) {
  InstallJpegErrorManager(s_->err);
  // The error manager is pointed to before jpeg_create_decompress, the order jpeg_error.h asks
  // for.
  s_->cinfo.err = &s_->err.pub;
  jpeg_create_decompress(&s_->cinfo);
}

JpegDecoder::~JpegDecoder() { jpeg_destroy_decompress(&s_->cinfo); }

namespace {

// Returns 0 on success, else 1 with the message in err. Holds no C++ objects across setjmp.
int ReadHeader(jpeg_decompress_struct& c, ErrorManager& err, const uint8_t* data, std::size_t size,
               JpegInfo& info) {
  // setjmp returns nonzero only when OnJpegError jumps back. The abort leaves the object ready for
  // the next picture.
  if (setjmp(err.jump)) {
    jpeg_abort_decompress(&c);
    return 1;
  }
  jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
  // TRUE makes a stream that carries only tables an error instead of a result.
  jpeg_read_header(&c, TRUE);
  info = JpegInfo{static_cast<int>(c.image_width), static_cast<int>(c.image_height), c.num_components};
  return 0;
}

int DecodeRows(jpeg_decompress_struct& c, ErrorManager& err, JSAMPROW* rows, uint8_t* pixels,
               std::size_t capacity, std::size_t stride, bool bottomUp, JpegInfo& info, int& tooSmall) {
  if (setjmp(err.jump)) {
    jpeg_abort_decompress(&c);
    return 1;
  }
  // This must be set after the header is read and before start. JCS_EXT_BGR is libjpeg-turbo's
  // three-byte B, G, R output.
  c.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&c);
  info = JpegInfo{static_cast<int>(c.output_width), static_cast<int>(c.output_height), c.num_components};
  const std::size_t rowBytes = std::size_t{c.output_width} * 3;
  const std::size_t height = c.output_height;
  // A 640x480 picture at stride 1920 needs 479 * 1920 + 1920 = 921600 bytes. The last row needs
  // only rowBytes, not a full stride.
  if (stride < rowBytes || height == 0 || (height - 1) * stride + rowBytes > capacity) {
    // This flag separates the size failure from a libjpeg error, because err.message is not
    // written on this path.
    tooSmall = 1;
    jpeg_abort_decompress(&c);
    return 1;
  }
  while (c.output_scanline < c.output_height) {
    const JDIMENSION first = c.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(16, c.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) {
      // With bottomUp, scanline 0 goes to buffer row height - 1.
      const std::size_t y = bottomUp ? height - 1 - (first + i) : first + i;
      rows[i] = pixels + y * stride;
    }
    // libjpeg may return fewer rows than asked; the loop goes on from output_scanline.
    jpeg_read_scanlines(&c, rows, count);
  }
  jpeg_finish_decompress(&c);
  return 0;
}

}  // namespace

Result<JpegInfo> JpegDecoder::ReadInfo(std::span<const uint8_t> jpeg) {
  if (jpeg.empty()) return MakeError(-1, "JPEG: no data");
  JpegInfo info;
  if (ReadHeader(s_->cinfo, s_->err, jpeg.data(), jpeg.size(), info) != 0)
    return MakeError(-1, std::string("JPEG: ") + s_->err.message);
  // ReadInfo only wants the header, so the decompressor is aborted and left idle for the next
  // call.
  jpeg_abort_decompress(&s_->cinfo);
  return info;
}

Result<JpegInfo> JpegDecoder::DecodeBgr(std::span<const uint8_t> jpeg, std::span<uint8_t> pixels,
                                        std::size_t stride, bool bottomUp) {
  if (jpeg.empty()) return MakeError(-1, "JPEG: no data");
  JpegInfo info;
  if (ReadHeader(s_->cinfo, s_->err, jpeg.data(), jpeg.size(), info) != 0)
    return MakeError(-1, std::string("JPEG: ") + s_->err.message);
  int tooSmall = 0;
  if (DecodeRows(s_->cinfo, s_->err, s_->rows, pixels.data(), pixels.size(), stride, bottomUp, info,
                 tooSmall) != 0) {
    if (tooSmall)
      return MakeError(-1, "JPEG: picture of " + std::to_string(info.width) + "x" +
                               std::to_string(info.height) + " does not fit the buffer");
    return MakeError(-1, std::string("JPEG: ") + s_->err.message);
  }
  return info;
}

// ------------------------------------------------------------------------------------------

struct JpegEncoder::State {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
};

JpegEncoder::JpegEncoder() : s_(std::make_unique<State>()) {
  InstallJpegErrorManager(s_->err);
  s_->cinfo.err = &s_->err.pub;
  jpeg_create_compress(&s_->cinfo);
}

JpegEncoder::~JpegEncoder() { jpeg_destroy_compress(&s_->cinfo); }

namespace {

int Compress(jpeg_compress_struct& c, ErrorManager& err, const uint8_t* pixels, int width, int height,
             std::size_t stride, int quality, bool bottomUp, unsigned char** out, unsigned long* outSize) {
  if (setjmp(err.jump)) {
    jpeg_abort_compress(&c);
    return 1;
  }
  jpeg_mem_dest(&c, out, outSize);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  // The defaults depend on in_color_space, so that field is set before this call.
  jpeg_set_defaults(&c);
  // TRUE forces baseline quantization tables, with every entry at most 255.
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    const std::size_t y = bottomUp ? static_cast<std::size_t>(height) - 1 - c.next_scanline : c.next_scanline;
    JSAMPROW row = const_cast<uint8_t*>(pixels + y * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  return 0;
}

}  // namespace

Result<void> JpegEncoder::EncodeBgr(const uint8_t* pixels, int width, int height, std::size_t stride,
                                    int quality, bool bottomUp, std::vector<uint8_t>& out) {
  // Sizes are refused here, before any libjpeg state is touched.
  if (width <= 0 || height <= 0 || width > 65500 || height > 65500 || stride < std::size_t(width) * 3)
    return MakeError(-1, "JPEG: bad picture size");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int rc = Compress(s_->cinfo, s_->err, pixels, width, height, stride, quality, bottomUp, &buffer, &size);
  // On failure, `out` keeps its old contents; the buffer is freed either way.
  if (rc == 0) out.assign(buffer, buffer + size);
  std::free(buffer);  // jpeg_mem_dest's buffer is malloc'ed
  if (rc != 0) return MakeError(-1, std::string("JPEG: ") + s_->err.message);
  return {};
}

Result<BgrImage> DecodeJpegToBgr(std::span<const uint8_t> jpeg) {
  JpegDecoder decoder;
  auto info = decoder.ReadInfo(jpeg);
  if (!info) return info.error();
  // The 16384 cap bounds the allocation below at 16384 * 16384 * 3 = 805306368 bytes.
  if (info->width <= 0 || info->height <= 0 || info->width > 16384 || info->height > 16384)
    return MakeError(-1, "JPEG: unreasonable picture size");
  BgrImage image;
  image.width = info->width;
  image.height = info->height;
  image.pixels.resize(std::size_t(image.width) * image.height * 3);
  // The stride is exactly width * 3, so rows are packed with no padding.
  auto done = decoder.DecodeBgr(jpeg, image.pixels, std::size_t(image.width) * 3);
  if (!done) return done.error();
  return image;
}

namespace {

void OnJpegError(j_common_ptr cinfo) {
  // This cast holds because `pub` is the first member of JpegErrorManager.
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // error_exit must not return; this jumps to the setjmp of the step that was running.
  std::longjmp(err->jump, 1);
}

// Warnings and trace messages are dropped rather than printed.
void OnJpegMessage(j_common_ptr) {}

}  // namespace

void InstallJpegErrorManager(JpegErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegError;
  err.pub.output_message = OnJpegMessage;
}

}  // namespace qv
