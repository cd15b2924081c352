// fuzz-libs: mirado_host_messages
// The messages a web page sends to the control host: whatever arrives, the parser answers with a
// message inside every limit or with an error, never more.
#include <cstdint>
#include <string>
#include <string_view>

#include "mirado/host/browser_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::host;
  std::string error;
  const auto message = ParseBrowserMessage(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (!message) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (const auto* c = std::get_if<CreateMessage>(&*message)) {
    if (c->params.size() > kMaxParams || c->pageUrl.size() > kMaxTextBytes) __builtin_trap();
    for (const auto& [name, value] : c->params)
      if (name.empty() || name.size() > kMaxParamNameBytes || value.size() > kMaxTextBytes) __builtin_trap();
  } else if (const auto* m = std::get_if<CallMessage>(&*message)) {
    if (m->args.size() > kMaxArgs || m->id < 0) __builtin_trap();
    for (const auto& a : m->args)
      if (const int* v = std::get_if<int>(&a); v && (*v < -32768 || *v > 32767)) __builtin_trap();
  } else if (const auto* a = std::get_if<AckMessage>(&*message)) {
    if (a->cameras == 0 || a->cameras > 0x3F) __builtin_trap();
  } else if (const auto* k = std::get_if<ClickMessage>(&*message)) {
    if (k->camera < 1 || k->camera > 6) __builtin_trap();
  }
  return 0;
}
