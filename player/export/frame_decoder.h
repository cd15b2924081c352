// Fills an encoder's input frame from a JPEG record or from BGR pixels. A JPEG with the
// sampling of planar YUV 4:2:0 (2x2 luminance, one chroma sample per block) is decoded by
// libjpeg straight into the frame's planes, then moved from the JPEG's full range to the
// video range of the encoders (16-235 luminance, 16-240 chroma). Anything else (other
// samplings, grey pictures, the RGB555 input of Video 1) is decoded to BGR and converted
// with libswscale.
//
// One decoder per thread; it keeps its buffers from picture to picture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/jpeg_codec.h"
#include "common/result.h"

struct AVFrame;

namespace qv::player {

// True when a picture of this size fits the player's picture buffer (704 x 576 x 3 bytes), as
// every picture a playing window can show does. Larger ones are refused before any buffer is
// made for them: a record's header may claim any size.
bool FitsPlayerPicture(const JpegInfo& info);

class FrameDecoder {
 public:
  FrameDecoder();
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // The picture's size and components, from the JPEG's headers only.
  Result<JpegInfo> ReadInfo(std::span<const uint8_t> jpeg);
  // Decodes `jpeg` into `frame` (planar YUV 4:2:0 or RGB555, planes padded to 16 rows and
  // columns). Fails when the picture is not decodable or its size is not the frame's.
  Result<void> Decode(std::span<const uint8_t> jpeg, AVFrame* frame);
  // Converts frame-sized BGR pixels (rows `stride` bytes apart, top row first) into `frame`.
  Result<void> FromBgr(const uint8_t* bgr, std::size_t stride, AVFrame* frame);

  // How many pictures took the direct YUV path (tests and benchmarks).
  int directCount() const { return direct_; }

 private:
  struct State;
  std::unique_ptr<State> s_;
  int direct_ = 0;
};

}  // namespace qv::player
