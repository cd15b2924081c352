// fuzz-libs: player_remote
// Requests as the simulated recording server reads them: login, search and continued search,
// record requests. The condition count must match the message; nothing is read past it.
#include <cstdint>
#include <span>

#include "player/remote/nip_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace np = qv::player;
  const std::span<const uint8_t> bytes(data, size);
  if (auto login = np::DecodeLoginRequest(bytes))
    if (login->user.size() > np::kLoginFieldSize || login->password.size() > np::kLoginFieldSize) __builtin_trap();
  if (auto search = np::DecodeSearchRequest(bytes)) {
    if (search->conditions.size() > np::kMaxConditions) __builtin_trap();
    std::vector<uint8_t> flat;
    for (const auto& c : search->conditions) flat.insert(flat.end(), c.begin(), c.end());
    const auto again = np::EncodeSearchRequest(flat, search->largestPerReply, search->continued ? std::max(search->resume, 0) : -1,
                                               &search->last);
    if (!again || again->size() != size) __builtin_trap();
  }
  (void)np::DecodeRecordRequest(bytes);
  return 0;
}
