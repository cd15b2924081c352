/*
 * Converts the configuration reply between its wire form and ConfigReply. The wire form is a NIP
 * head, then a fixed part with the reply value at offset 12 and the record count at 32, then that
 * many fixed-size video server records copied byte for byte.
 */
#include "player/remote/config_reply.h"

#include <algorithm>

#include "common/byte_order.h"

namespace qv::player {

Result<ConfigReply> DecodeConfigReply(std::span<const uint8_t> message) {
  const auto head = DecodeNipHead(message);
  if (!head || message.size() < kConfigReplyFixed)
    return MakeError(-3, "configuration reply shorter than its fixed part");
  ConfigReply reply;
  reply.head = *head;
  reply.replyValue = LoadU32LE(message.data() + 12);
  const uint32_t count = LoadU32LE(message.data() + 32);
  // The count is checked against kConfigMaxRecords before the product is formed, and the records
  // must fit after the fixed part; any bytes after the records are ignored.
  if (count > static_cast<uint32_t>(kConfigMaxRecords) ||
      count * kVideoServerRecordSize > message.size() - kConfigReplyFixed)
    return MakeError(-3, "configuration reply counts " + std::to_string(static_cast<int32_t>(count)) +
                             " video servers but does not hold them");
  reply.records.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto* p = message.data() + kConfigReplyFixed + i * kVideoServerRecordSize;
    std::copy(p, p + kVideoServerRecordSize, reply.records[i].bytes.begin());
  }
  return reply;
}

std::vector<uint8_t> EncodeConfigReply(const ConfigReply& reply) {
  std::vector<uint8_t> b(kConfigReplyFixed + reply.records.size() * kVideoServerRecordSize);
  NipHead head = reply.head;
  // The code and total length are always set here, whatever the given head holds, so the length
  // equals the fixed part plus the records.
  head.code = nip_code::kConfigurationReply;
  head.totalLength = static_cast<uint32_t>(b.size());
  EncodeNipHead(head, b.data());
  StoreU32LE(b.data() + 12, reply.replyValue);
  StoreU32LE(b.data() + 32, static_cast<uint32_t>(reply.records.size()));
  for (std::size_t i = 0; i < reply.records.size(); ++i)
    std::copy(reply.records[i].bytes.begin(), reply.records[i].bytes.end(),
              b.begin() + static_cast<std::ptrdiff_t>(kConfigReplyFixed + i * kVideoServerRecordSize));
  return b;
}

}  // namespace qv::player
