// JPEG decoding and encoding over libjpeg (libjpeg-turbo), in memory, 24-bit BGR pixels.
// libjpeg's default error handler ends the process; ours turns every error into a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/result.h"

namespace qv {

struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;
};

// One decompressor, reused picture after picture (no allocation per picture beyond
// libjpeg's own pool). Not thread-safe: one decoder per thread.
class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Size and components from the frame header, without decoding the scan.
  Result<JpegInfo> ReadInfo(std::span<const uint8_t> jpeg);

  // Decodes a complete JPEG into `pixels`: rows of width * 3 bytes (B, G, R) spaced `stride`
  // bytes apart, top row first, or bottom row first when `bottomUp`. Fails, with nothing
  // promised about `pixels`, when the picture does not fit (stride or height * stride) or
  // the data are not a decodable JPEG.
  Result<JpegInfo> DecodeBgr(std::span<const uint8_t> jpeg, std::span<uint8_t> pixels,
                             std::size_t stride, bool bottomUp = false);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// One compressor, reused. Not thread-safe.
class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Encodes width x height BGR pixels (rows `stride` bytes apart, top first unless
  // `bottomUp`) as a baseline JPEG at `quality` (1-100) with 2x2 luminance sampling.
  // The output replaces the contents of `out`.
  Result<void> EncodeBgr(const uint8_t* pixels, int width, int height, std::size_t stride,
                         int quality, bool bottomUp, std::vector<uint8_t>& out);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A decoded picture with its own storage: convenience for tools and tests.
struct BgrImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // top-down, stride width * 3
};
Result<BgrImage> DecodeJpegToBgr(std::span<const uint8_t> jpeg);

}  // namespace qv
