// fuzz-libs: mirado_control
// The page's <param> tags: "name=value" lines become properties and are interpreted as the main
// frame does; every number conversion and every preset stays inside its range.
#include <cstdint>
#include <string_view>

#include "mirado/control/properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::control::ControlProperties props;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto eq = line.find('=');
    if (eq != std::string_view::npos) props.Set(line.substr(0, eq), line.substr(eq + 1));
    (void)qv::control::ToInt(line);
  }
  const auto s = qv::control::Interpret(props);
  if (s.serverIndex < 0 || s.serverIndex > 15) __builtin_trap();
  if (s.dwellMs < 0) __builtin_trap();
  for (int n = 0; n < 6; ++n)
    if (s.cameraSlots[n] != -1 && s.cameraSlots[n] != n) __builtin_trap();
  return 0;
}
