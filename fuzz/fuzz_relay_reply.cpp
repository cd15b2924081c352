// fuzz-libs: player_remote
// QLNK relay messages: the reply head, the TLV item lists (replies and requests) and the
// login body. Items must stay inside the body and inside the 2100-byte decoded record.
#include <cstdint>
#include <span>

#include "player/remote/relay_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace np = qv::player;
  const std::span<const uint8_t> bytes(data, size);
  (void)np::DecodeRelayHead(bytes);
  if (auto records = np::DecodeRelayBody(bytes))
    for (const auto& r : *records) {
      (void)r.AddressText();
      if (r.Text().size() > np::kRelayTextSize) __builtin_trap();
    }
  if (auto request = np::DecodeRelayRequestBody(bytes)) {
    const auto again = np::EncodeRelayItems(*request);
    if (!np::DecodeRelayRequestBody(again)) __builtin_trap();
  }
  (void)np::DecodeRelayLoginBody(bytes);
  return 0;
}
