// fuzz-libs: player_playback
// The texts the player makes of a frame record read from a recording or a recording server:
// the information line (server and camera name entries walked inside the header), the time
// overlay, and the image object's decode of the record. The first two bytes choose the
// play-list time; nothing may be read outside the record.
#include <cstdint>
#include <cstring>
#include <span>

#include "player/playback/frame_text.h"
#include "player/playback/quva_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace np = qv::player;
  if (size < 2) return 0;
  const int64_t listTime = int64_t{data[0] | (data[1] << 8)} * 40000 - 1;
  const std::span<const uint8_t> record(data + 2, size - 2);
  (void)np::ImageInfoText(record, listTime, nullptr);
  (void)np::TimeOverlayText(record);
  if (record.size() > np::kRecordBufferSize) return 0;
  static np::CQuvaImage image(nullptr);
  std::memcpy(image.ReadBuffer().data(), record.data(), record.size());
  image.SetNext(true, static_cast<int>(record.size()), listTime);
  (void)image.Spacing();
  image.Swap();
  image.Decode();
  (void)image.GetImageInfo();
  return 0;
}
