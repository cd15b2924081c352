// fuzz-libs: player_config
// "qv_model.txt" and any text table: line cutting, key lookups and columns must stay inside
// the text and the caller's buffers, whatever the file holds.
#include <cstdint>
#include <string_view>

#include "player/app/model_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto table = qv::player::TextTable::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  char small[8];
  (void)table.ValueOf("VERSION", small);
  for (std::size_t line = 0; line < table.LineCount() && line < 64; ++line)
    for (int col = 0; col < 8; ++col) (void)table.Column(static_cast<int>(line), col, " []\n\r\t,=", small);
  if (auto models = qv::player::ParseModelTable(table)) {
    for (const auto& m : models->entries) {
      if (m.code != 0 && qv::player::FindModel(*models, m.code) == nullptr) __builtin_trap();
      if (m.Name().size() > qv::player::kModelNameSize) __builtin_trap();
    }
  }
  return 0;
}
