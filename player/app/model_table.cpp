#include "player/app/model_table.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>

namespace qv::player {
namespace {

constexpr std::string_view kModelDelimiters = " []\n\r\t,=";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal with an optional "0x"/"0X"; reading stops at the first other character (so
// "zz" is 0). Digits beyond 32 bits wrap, as the 32-bit field they land in would.
int32_t ParseHexCode(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  uint32_t value = 0;
  for (char c : text) {
    const int d = HexValue(c);
    if (d < 0) break;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(value);
}

// A decimal number as atoi reads it: leading blanks, a sign, digits, stop at anything else;
// no number is 0. Saturates instead of overflowing.
long AtoiLong(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return 0;
  text.remove_prefix(begin);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  long value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range)
    return text[0] == '-' ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
  return value;
}

// A decimal column, held to its 16-bit field so a huge number cannot wrap into a small one.
int16_t ParseShort(std::string_view text) {
  return static_cast<int16_t>(std::clamp<long>(AtoiLong(text), std::numeric_limits<int16_t>::min(),
                                               std::numeric_limits<int16_t>::max()));
}

// Reads the six columns of one MODEL line into `entry`; false when one is missing.
bool ReadModelLine(const TextTable& table, int line, ModelEntry& entry) {
  char buf[256];
  if (table.Column(line, 1, kModelDelimiters, buf) < 0) return false;
  entry.code = ParseHexCode(buf);
  if (table.Column(line, 2, kModelDelimiters, buf) < 0) return false;
  entry.name.fill('\0');
  const std::string_view name(buf);
  for (std::size_t i = 0; i < name.size() && i < kModelNameSize; ++i)
    entry.name[i] = name[i] == '_' ? ' ' : name[i];
  int16_t* numbers[] = {&entry.value3, &entry.cameras, &entry.inputs, &entry.value6};
  for (int col = 3; col <= 6; ++col) {
    if (table.Column(line, col, kModelDelimiters, buf) < 0) return false;
    *numbers[col - 3] = ParseShort(buf);
  }
  return true;
}

}  // namespace

std::string ModelEntry::Name() const {
  const auto end = std::find(name.begin(), name.end(), '\0');
  return std::string(name.begin(), end);
}

Result<ModelTable> ParseModelTable(const TextTable& table) {
  char version[64];
  if (table.ValueOf("VERSION", version) < 0) return MakeError(-1, "the model table has no VERSION line");
  ModelTable result;
  result.version = static_cast<int32_t>(std::clamp<long>(AtoiLong(version), INT32_MIN, INT32_MAX));
  std::size_t count = 0;
  for (int line = table.NextRow("MODEL", 0); line >= 0; line = table.NextRow("MODEL", line + 1)) ++count;
  result.entries.assign(count, ModelEntry{});
  std::size_t next = 0;
  for (int line = table.NextRow("MODEL", 0); line >= 0; line = table.NextRow("MODEL", line + 1)) {
    // A line that lacks a column is dropped whole; the next MODEL line takes its slot, so the
    // entries left over at the end stay zero (code 0 is never found).
    if (ReadModelLine(table, line, result.entries[next]))
      ++next;
    else
      result.entries[next] = ModelEntry{};
  }
  return result;
}

Result<ModelTable> LoadModelTable(const std::filesystem::path& path) {
  auto table = TextTable::OpenTextTable(path);
  if (!table) return table.error();
  return ParseModelTable(*table);
}

const ModelEntry* FindModel(const ModelTable& table, int32_t code) {
  if (code == 0) return nullptr;
  for (const ModelEntry& e : table.entries)
    if (e.code == code) return &e;
  return nullptr;
}

std::filesystem::path ModelTablePath(const std::filesystem::path& programFolder,
                                     const std::filesystem::path& override) {
  if (!override.empty()) return override;
  // Next to the program (a build tree), else where the package installs it.
  std::error_code ec;
  const auto installed = programFolder / ".." / "share" / "mirado" / kModelTableFileName;
  if (!std::filesystem::exists(programFolder / kModelTableFileName, ec) && std::filesystem::exists(installed, ec))
    return installed.lexically_normal();
  return programFolder / kModelTableFileName;
}

}  // namespace qv::player
