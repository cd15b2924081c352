// The configuration reply of a recording server: the video servers (and their cameras) whose
// recordings it holds.
//
//   0   12        head; its version fields are the server's protocol version
//   12  uint32    reply value
//   16  16        not read
//   32  uint32    number of video-server records N (at most 256)
//   36  N x 160   video-server records
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"
#include "player/remote/nip_messages.h"
#include "player/remote/video_server_record.h"

namespace qv::player {

inline constexpr std::size_t kConfigReplyFixed = 36;
inline constexpr int kConfigMaxRecords = 256;
// The client's receive buffer: the fixed part and 256 records. A longer reply is refused.
inline constexpr std::size_t kConfigReplyMax = kConfigReplyFixed + kConfigMaxRecords * kVideoServerRecordSize;
static_assert(kConfigReplyMax == 40996);

struct ConfigReply {
  NipHead head;
  uint32_t replyValue = 0;
  std::vector<VideoServerRecord> records;
};

// Decodes a whole reply as received (head included). Error -3 when the reply is shorter than
// its fixed part, its count is above 256, or the records it counts are not all there.
Result<ConfigReply> DecodeConfigReply(std::span<const uint8_t> message);

// The reply's bytes; head code and total length are filled in, the head's version is kept.
std::vector<uint8_t> EncodeConfigReply(const ConfigReply& reply);

}  // namespace qv::player
