// fuzz-libs: player_app
// The player's command line comes from whoever starts it: every limit of the start request
// holds for whatever a usable line stores.
#include <cstdint>
#include <string_view>

#include "player/app/start_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace np = qv::player;
  np::StartRequest r;
  if (np::ParseCommandLine(std::string_view(reinterpret_cast<const char*>(data), size), r) != 0) {
    if (!(r == np::StartRequest{})) __builtin_trap();  // nothing stored
    return 0;
  }
  if (r.mode < np::kModeRemote || r.mode > np::kModeFolder) __builtin_trap();
  if (r.startMonth < 0 || r.startMonth > 11 || r.endMinute < 0 || r.endMinute > 59) __builtin_trap();
  if (r.mode == np::kModeRemote &&
      (r.remote.port < 1 || r.remote.port > 65535 || r.remote.name.empty() || r.remote.name.size() > np::kRemoteTokenMax ||
       r.remote.password.size() > np::kRemoteTokenMax))
    __builtin_trap();
  return 0;
}
