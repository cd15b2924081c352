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
  request_.offset = mode == 1 ? static_cast<int32_t>(static_cast<uint32_t>(request_.offset) + static_cast<uint32_t>(offset))
                              : offset;
  return request_.offset;
}

int ImageProviderConnection::ReadRecord(std::span<uint8_t> buffer) {
  const auto request = EncodeRecordRequest(request_);
  if (!request) return rvs_result::kUnexpectedReply;
  if (!conn_.connected()) return rvs_result::kNoConnection;
  if (conn_.Send(*request, limits_.ioMs) != static_cast<int>(request->size())) return Fail(rvs_result::kNoConnection);
  uint8_t head[kNipHeadSize];
  if (conn_.ReceiveExact(head, limits_.ioMs) != static_cast<int>(kNipHeadSize)) return Fail(rvs_result::kNoConnection);
  const int length = CheckRecordReplyHead(head, buffer.size());
  if (length < 0) return Fail(length);
  const bool event = LoadU32LE(head) == nip_code::kEventReply;
  const std::size_t first = event ? kEventRecordSize : static_cast<std::size_t>(length);
  if (conn_.ReceiveExact(buffer.first(first), limits_.ioMs) != static_cast<int>(first)) return Fail(rvs_result::kNoConnection);
  if (!event) return length;
  // The event record's own payload length must be what the reply carries.
  const int payload = CheckEventReplyPayload(buffer.first(kEventRecordSize), LoadU32LE(head + 4), buffer.size());
  if (payload < 0) return Fail(payload);
  const auto rest = buffer.subspan(kEventRecordSize, static_cast<std::size_t>(payload));
  if (!rest.empty() && conn_.ReceiveExact(rest, limits_.ioMs) != static_cast<int>(rest.size()))
    return Fail(rvs_result::kNoConnection);
  return static_cast<int>(kEventRecordSize) + payload;
}

int ImageProviderConnection::Fetch(std::string_view address, uint16_t port, const PlayItem& item,
                                   std::span<uint8_t> buffer) {
  if (!conn_.connected() && Connect(address, port) != 0) return rvs_result::kNoConnection;
  SetRequest(item);
  SetPosition(item.fileId, item.mediaType, item.offset, 0);
  return ReadRecord(buffer);
}

}  // namespace qv::player
