// fuzz-libs: player_export
// A frame record read from a recording on its way into an export and a snapshot: decoded
// straight into an encoder's planes (or through BGR when its sampling asks), and made into a
// snapshot file behind its own header. Errors come back as results; a snapshot that is made
// keeps an even header length and a total length equal to its size.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/byte_order.h"
#include "common/frame_record.h"
#include "player/export/frame_decoder.h"
#include "player/export/snapshot.h"
#include "player/export/video_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> record(data, size);
  static qv::player::FrameDecoder decoder;
  if (const auto info = decoder.ReadInfo(record); info && info->width > 0 && info->width <= 128 && info->height > 0 &&
                                                  info->height <= 128 && info->width % 4 == 0 && info->height % 4 == 0) {
    const auto codecs = qv::player::CodecsFor((size & 1) ? qv::player::CodecChoice::Video1 : qv::player::CodecChoice::Mpeg4V2);
    if (auto encoder = qv::player::VideoEncoder::Open(codecs, info->width, info->height, 30)) {
      if (decoder.Decode(record, (*encoder)->InputFrame())) (void)(*encoder)->Encode();
    }
  }
  (void)qv::player::SnapshotName(record);
  const auto shot = qv::player::BuildSnapshot(record, nullptr, true);
  if (shot) {
    if (shot->size() < qv::kFrameHeaderSize) __builtin_trap();
    if (qv::LoadU32BE(shot->data() + qv::frame_offset::kTotalLength) != shot->size()) __builtin_trap();
    if (qv::LoadU16BE(shot->data() + 4) % 2 != 0) __builtin_trap();
  }
  return 0;
}
