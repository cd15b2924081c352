// fuzz-libs: player_remote
// Replies of a recording server: configuration, search and record replies. Every count and
// length is checked against the reply and the client's buffers before anything is copied.
#include <cstdint>
#include <span>

#include "player/remote/config_reply.h"
#include "player/remote/nip_messages.h"
#include "player/remote/search_reply.h"
#include "player/remote/video_server_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace np = qv::player;
  const std::span<const uint8_t> bytes(data, size);
  if (auto config = np::DecodeConfigReply(bytes)) {
    if (config->records.size() > np::kConfigMaxRecords) __builtin_trap();
    np::VideoServerTable table;
    table.Assign(config->records);
    for (const auto& r : config->records) {
      (void)table.CameraName(r.SiteId(), 6);
      if (r.Name().size() > np::kRecordNameSize) __builtin_trap();
    }
  }
  if (auto head = np::DecodeSearchReplyHead(bytes)) {
    if (head->BodyLength() > np::kSearchReplyBuffer) __builtin_trap();
    if (head->count > 0) (void)np::DecodeSearchItems(bytes.subspan(std::min<std::size_t>(16, size)), head->count);
  }
  for (std::size_t capacity : {std::size_t{0}, std::size_t{56}, std::size_t{102400}}) {
    const int length = np::CheckRecordReplyHead(bytes, capacity);
    if (length > static_cast<int>(capacity)) __builtin_trap();
    if (size >= 32) {
      const int payload = np::CheckEventReplyPayload(bytes.subspan(12, 20), static_cast<uint32_t>(size), capacity);
      if (payload >= 0 && static_cast<std::size_t>(payload) + 20 > capacity) __builtin_trap();
    }
  }
  return 0;
}
