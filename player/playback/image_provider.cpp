/*
 * Keeps one socket and one request item. Fetch connects when needed and sets the request from the
 * play-list item. ReadRecord sends the encoded request and reads the reply head, with its code at
 * byte 0 and total length at byte 4, both little-endian. By code it then hands the body to
 * ReadImage or ReadEvent; Fail closes the socket on every failure after encoding.
 */
#include "player/playback/image_provider.h"

#include "common/byte_order.h"
#include "player/playback/record_reader.h"
#include "player/remote/nip_messages.h"
#include "player/remote/rvs_conf.h"

namespace qv::player {

int ImageProviderConnection::Connect(std::string_view address, uint16_t port) {
  return conn_.Connect(address, port, limits_.connectMs) == 0 ? 0 : -1;
}

int32_t ImageProviderConnection::SetPosition(uint32_t fileId, uint8_t media, int32_t offset, int mode) {
  request_.fileId = fileId;
  request_.mediaType = media;
  // Mode 1 adds in unsigned arithmetic, so overflow wraps instead of being undefined; offset 100
  // moved by -20 gives 80.
  request_.offset = mode == 1 ? static_cast<int32_t>(static_cast<uint32_t>(request_.offset) + static_cast<uint32_t>(offset))
                              : offset;
  return request_.offset;
}

int ImageProviderConnection::ReadRecord(std::span<uint8_t> buffer) {
  const auto request = EncodeRecordRequest(request_);
  // An empty encoding returns before the connection check and leaves the socket open.
  if (!request) return rvs_result::kUnexpectedReply;
  if (!conn_.connected()) return rvs_result::kNoConnection;
  if (conn_.Send(*request, limits_.ioMs) != static_cast<int>(request->size())) return Fail(rvs_result::kNoConnection);
  uint8_t head[kNipHeadSize];
  if (conn_.ReceiveExact(head, limits_.ioMs) != static_cast<int>(kNipHeadSize)) return Fail(rvs_result::kNoConnection);
  const uint32_t code = LoadU32LE(head);
  const uint32_t total = LoadU32LE(head + 4);
  // A reply that is only a head carries no record.
  if (total == kNipHeadSize) return Fail(rvs_result::kNoRecord);
  if (total < kNipHeadSize) return Fail(rvs_result::kUnexpectedReply);
  if (code == nip_code::kImageReply) return ReadImage(total, buffer);
  if (code == nip_code::kEventReply) return ReadEvent(total, buffer);
  return Fail(rvs_result::kUnexpectedReply);
}

int ImageProviderConnection::ReadImage(uint32_t total, std::span<uint8_t> buffer) {
  // total includes the head, so the record is everything after it.
  const std::size_t length = total - kNipHeadSize;
  if (length > buffer.size()) return Fail(rvs_result::kUnexpectedReply);
  if (conn_.ReceiveExact(buffer.first(length), limits_.ioMs) != static_cast<int>(length))
    return Fail(rvs_result::kNoConnection);
  return static_cast<int>(length);
}

int ImageProviderConnection::ReadEvent(uint32_t total, std::span<uint8_t> buffer) {
  if (buffer.size() < kEventRecordSize || total < kNipHeadSize + kEventRecordSize) return Fail(rvs_result::kUnexpectedReply);
  if (conn_.ReceiveExact(buffer.first(kEventRecordSize), limits_.ioMs) != static_cast<int>(kEventRecordSize))
    return Fail(rvs_result::kNoConnection);
  // The payload length is the little-endian field at byte 16 of the event record.
  const auto length = static_cast<int32_t>(LoadU32LE(buffer.data() + 16));
  // The payload must be what the reply holds and what the buffer can take.
  if (length < 0 || static_cast<std::size_t>(length) != total - kNipHeadSize - kEventRecordSize ||
      static_cast<std::size_t>(length) > buffer.size() - kEventRecordSize)
    return Fail(rvs_result::kUnexpectedReply);
  const auto payload = buffer.subspan(kEventRecordSize, static_cast<std::size_t>(length));
  // A zero-length payload reads nothing further from the socket.
  if (!payload.empty() && conn_.ReceiveExact(payload, limits_.ioMs) != static_cast<int>(payload.size()))
    return Fail(rvs_result::kNoConnection);
  return static_cast<int>(kEventRecordSize) + length;
}

int ImageProviderConnection::Fetch(std::string_view address, uint16_t port, const PlayItem& item,
                                   std::span<uint8_t> buffer) {
  if (!conn_.connected() && Connect(address, port) != 0) return rvs_result::kNoConnection;
  SetRequest(item);
  // Mode 0 sets the offset absolutely, taking file id, media type and offset from the item.
  SetPosition(item.fileId, item.mediaType, item.offset, 0);
  return ReadRecord(buffer);
}

}  // namespace qv::player
