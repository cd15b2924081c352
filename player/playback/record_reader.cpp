/*
 * Fetches one record per play item through a RecordFile. A JPEG frame is read as its fixed header
 * and then the rest of the length the header announces; an event record is read in one call and
 * checked against its own payload length.
 */
#include "player/playback/record_reader.h"

#include "common/byte_order.h"
#include "common/frame_record.h"

namespace qv::player {

int FetchJpegRecord(RecordFile& reader, const PlayItem& item, std::span<uint8_t> buffer) {
  if (buffer.size() < kFrameHeaderSize) return -1;
  if (reader.Seek(item.offset, kSeekBegin, kMediaJpeg, item.fileId) < 0) return -1;
  if (reader.Read(buffer.first(kFrameHeaderSize), kMediaJpeg) != static_cast<int>(kFrameHeaderSize)) return -1;
  // The total length is big-endian. For example, 5000 reads the header and then 5000 minus the
  // header size more bytes.
  const uint32_t total = LoadU32BE(buffer.data() + frame_offset::kTotalLength);
  // A record holds at least its header: a shorter total length cannot be a record.
  if (total < kFrameHeaderSize || total > buffer.size() || total > kFrameBufferSize) return -1;
  const auto rest = buffer.subspan(kFrameHeaderSize, total - kFrameHeaderSize);
  if (!rest.empty() && reader.Read(rest, kMediaJpeg) != static_cast<int>(rest.size())) return -1;
  return static_cast<int>(total);
}

int FetchEventRecord(RecordFile& reader, const PlayItem& item, std::span<uint8_t> block) {
  if (block.size() < kEventRecordSize) return -1;
  if (reader.Seek(item.offset, kSeekBegin, kMediaEvent, item.fileId) < 0) return -1;
  const int got = reader.Read(block, kMediaEvent);
  if (got < static_cast<int>(kEventRecordSize)) return -1;
  // The payload length is little-endian at offset 16; a 36-byte payload must yield exactly 56
  // bytes.
  const auto length = static_cast<int32_t>(LoadU32LE(block.data() + 16));
  return got == static_cast<int>(kEventRecordSize) + length ? got : -1;
}

}  // namespace qv::player
