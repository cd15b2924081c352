// The video encoders of an AVI export, from libavcodec: MPEG-4 V2 ("msmpeg4v2", FourCC MP42)
// first, Microsoft Video 1 ("msvideo1", FourCC CRAM) when the first cannot be opened. Every
// frame is coded on its own (a key frame), as single images were.
//
// Quality (0-10000, the export's compression quality) to the MPEG-4 V2 quantiser, fixed for
// every frame:
//
//   quantiser = 31 - (quality x 29 + 5000) / 10000      10000 -> 2 (the encoder's best),
//                                                        5000 -> 17, 0 -> 31 (its coarsest)
//
// Microsoft Video 1 has no quantiser: libavcodec's encoder codes every 4x4 block at its one
// fixed quality whatever the setting, so the quality does not change it.
//
// An encoder is used by one thread at a time; Clone gives another instance of the same codec
// for another thread (frames are independent, so several may encode side by side).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "player/export/avi_file.h"

struct AVFrame;

namespace qv::player {

inline constexpr int kBestQuality = 10000;

struct CodecEntry {
  const char* encoder;   // libavcodec encoder name
  const char* name;      // the codec's name in messages
  uint32_t fourcc;       // the compression FourCC of the stream format
};
inline constexpr CodecEntry kMpeg4V2Codec = {"msmpeg4v2", "Microsoft MPEG-4 Video Codec V2", FourCC("MP42")};
inline constexpr CodecEntry kVideo1Codec = {"msvideo1", "Microsoft Video 1", FourCC("CRAM")};

enum class CodecChoice {
  Mpeg4V2,  // MPEG-4 V2, else Video 1
  Video1,   // Video 1 only
};
// The codecs tried, in order, for `choice`.
std::vector<CodecEntry> CodecsFor(CodecChoice choice);

// The MPEG-4 V2 quantiser for `quality` (clamped to 0-10000), as in the table above.
int QuantiserForQuality(int quality);

class VideoEncoder {
 public:
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Opens the first of `codecs` that libavcodec has and that opens for width x height; an
  // error when none does. `fps` sets the time base, `quality` the quantiser.
  static Result<std::unique_ptr<VideoEncoder>> Open(std::span<const CodecEntry> codecs, int width, int height, int fps,
                                                    int quality = kBestQuality);
  // Another encoder of the same codec, size and quality.
  Result<std::unique_ptr<VideoEncoder>> Clone() const;

  const CodecEntry& codec() const { return codec_; }
  int width() const;
  int height() const;
  // The stream format for the AVI file: size, rate, FourCC and bit count.
  AviStreamFormat StreamFormat() const;
  // True when the input is planar YUV 4:2:0 (MPEG-4 V2); else RGB555 (Video 1).
  bool yuv420() const;

  // The input frame, writable, in the encoder's pixel format; its planes are padded to
  // multiples of 16 rows and columns. Owned by the encoder.
  AVFrame* InputFrame();
  // Encodes the input frame as a key frame. The coded bytes stay valid until the next call.
  Result<std::span<const uint8_t>> Encode();

 private:
  VideoEncoder();
  struct State;
  std::unique_ptr<State> s_;
  CodecEntry codec_{};
  int fps_ = 30;
  int quality_ = kBestQuality;
};

}  // namespace qv::player
