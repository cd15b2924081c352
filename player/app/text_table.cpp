/*
 * Loads a text file, or text already in memory, into one string and records each non-empty line as
 * an offset and length in it, then answers key and column lookups over those lines. OpenTextTable
 * and FromText both end in CutLines, which must run before any lookup; CloseTextTable empties both
 * members, so later lookups find nothing. ValueOf builds on NextRow, LineHasKey and LineValue,
 * while Column cuts a line into tokens itself. Every result goes out through CopyOut, which
 * refuses a value that does not fit together with its terminating NUL.
 */
#include "player/app/text_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/log.h"
#include "common/platform/unique_fd.h"

namespace qv::player {
namespace {

// A function-local static, built on first use and shared by every error path in this file.
const Logger& Log() {
  static const Logger log("texttable");
  return log;
}

Error TableError(const char* text) {
  Log().Error(text);
  return MakeError(-1, text);
}

// Copies `value` NUL-terminated into `buffer`; false (with the reader's message) when it
// does not fit.
bool CopyOut(std::string_view value, std::span<char> buffer) {
  // The +1 reserves room for the NUL: a 4-character value needs a 5-byte buffer, and a zero-size
  // buffer refuses even an empty value.
  if (value.size() + 1 > buffer.size()) {
    Log().Error("insufficient string buffer size");
    return false;
  }
  std::memcpy(buffer.data(), value.data(), value.size());
  buffer[value.size()] = '\0';
  return true;
}

}  // namespace

Result<TextTable> TextTable::OpenTextTable(const std::filesystem::path& path) {
  // Compares the length of the native path string, so 255 characters pass and 256 fail.
  if (path.native().size() > kTextTableMaxPath) return TableError("so long file path");
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return TableError("open error");
  struct stat st {};
  // Only regular files pass, since st_size gives the content length only for them and it sizes the
  // buffer below.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return TableError("fstat error");
  // A text table is a few kilobytes; anything past 16 MiB is not one.
  if (st.st_size > (16 << 20)) return TableError("malloc error");
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // A short read just continues; a read of 0 ends early if the file shrank, and the resize below
  // trims the string to the bytes actually read.
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0) return TableError("read error");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  TextTable table;
  table.text_ = std::move(text);
  table.CutLines();
  return table;
}

TextTable TextTable::FromText(std::string_view text) {
  TextTable table;
  table.text_.assign(text);
  table.CutLines();
  return table;
}

void TextTable::CutLines() {
  lines_.clear();
  std::size_t pos = 0;
  // Lines past the 32,768th are ignored.
  while (pos < text_.size() && lines_.size() < kTextTableMaxLines) {
    const auto nl = text_.find('\n', pos);
    const std::size_t end = nl == std::string::npos ? text_.size() : nl;
    std::size_t length = end - pos;
    // For "A=1\r\nB", the first '\n' is at 4, so length 4 drops to 3 ("A=1"); then pos is 5 and
    // "B" runs to the end of the text.
    if (length > 0 && text_[end - 1] == '\r') --length;
    // Empty lines, or a lone "\r", get no entry, so line indices count only the non-empty lines.
    if (length > 0) lines_.emplace_back(pos, length);
    // On a last line without '\n', end equals the size, so pos passes it and the loop ends.
    pos = end + 1;
  }
}

void TextTable::CloseTextTable() {
  lines_.clear();
  text_.clear();
}

bool LineHasKey(std::string_view line, std::string_view key) {
  // The line must be longer than the key, so a bare "KEY" does not match; "KEYS = 1" fails for key
  // "KEY" because 'S' follows.
  if (key.empty() || line.size() <= key.size() || line.substr(0, key.size()) != key) return false;
  const char next = line[key.size()];
  return next == '\t' || next == ' ' || next == '=';
}

std::string_view LineValue(std::string_view line, std::string_view key) {
  std::size_t pos = key.size();
  while (pos < line.size() && (line[pos] == '\t' || line[pos] == ' ' || line[pos] == '=')) ++pos;
  if (pos < line.size() && (line[pos] == '"' || line[pos] == '\'')) ++pos;
  std::string_view value = line.substr(pos);
  // For the key NAME, `NAME = "Cam 1" # x` gives "Cam 1"; an unquoted `A = 5 # c` keeps the blank
  // and gives "5 ".
  const auto end = value.find_first_of("\"#';");
  return value.substr(0, end);
}

int TextTable::NextRow(std::string_view key, int from) const {
  for (std::size_t i = from < 0 ? 0 : static_cast<std::size_t>(from); i < lines_.size(); ++i)
    if (LineHasKey(Line(i), key)) return static_cast<int>(i);
  return -1;
}

int TextTable::ValueOf(std::string_view key, std::span<char> buffer) const {
  const int line = NextRow(key, 0);
  if (line < 0) return -1;
  // Returns the index of the matched line, so a caller can go on to read that line's columns with
  // Column.
  return CopyOut(LineValue(Line(static_cast<std::size_t>(line)), key), buffer) ? line : -1;
}

int TextTable::Column(int line, int n, std::string_view delimiters,
                      std::span<char> buffer) const {
  // This check comes before the line is validated, so a large `n` logs even for a missing line.
  if (n >= kTextTableMaxColumns) {
    Log().Error("too large col");
    return -1;
  }
  if (line < 0 || static_cast<std::size_t>(line) >= lines_.size() || n < 0) return -1;
  std::string_view rest = Line(static_cast<std::size_t>(line));
  for (int col = 0;; ++col) {
    // Leading delimiters are skipped, so runs count as one: with "\t " as delimiters, n = 1 of
    // "CAM\t\t3  x" is "3".
    const auto begin = rest.find_first_not_of(delimiters);
    if (begin == std::string_view::npos) return -1;
    rest.remove_prefix(begin);
    const auto end = rest.find_first_of(delimiters);
    std::string_view token = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (col < n) continue;
    // One opening quote of either kind is dropped, and the token ends at the next quote of either
    // kind.
    if (!token.empty() && (token.front() == '"' || token.front() == '\'')) token.remove_prefix(1);
    token = token.substr(0, token.find_first_of("\"'"));
    return CopyOut(token, buffer) ? line : -1;
  }
}

}  // namespace qv::player
