// The reader of the player's text tables ("qv_model.txt"): a whole file in memory, cut into
// lines, looked up by key ("KEY = value", "KEY value", "KEY\tvalue") and cut into columns.
//
// Lines end at "\n" (a "\r" before it belongs to the line end); empty lines vanish; at most
// 32,768 lines are kept. Every lookup copies into a caller's buffer whose size is a limit:
// a value that does not fit gives "insufficient string buffer size" and -1, never an overrun.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace qv::player {

inline constexpr std::size_t kTextTableMaxPath = 255;   // a path must be shorter than 256
inline constexpr std::size_t kTextTableMaxLines = 32768;
inline constexpr int kTextTableMaxColumns = 128;

class TextTable {
 public:

  // Reads the whole file at `path`. Errors (code -1) carry the reader's texts: "so long file
  // path" for a path of 256 characters or more, "open error", "fstat error", "read error".
  static Result<TextTable> OpenTextTable(const std::filesystem::path& path);
  // The same table from text already in memory (tests, fuzzing).
  static TextTable FromText(std::string_view text);

  // The value of the first line whose key is `key`, copied NUL-terminated into `buffer`.
  // Returns that line's index, or -1 when no line matches or the value does not fit.
  int ValueOf(std::string_view key, std::span<char> buffer) const;

  // The index of the first line at or after `from` whose key is `key`, or -1.
  int NextRow(std::string_view key, int from) const;

  // Column `n` (0 = the key itself) of line `line`, cut at any of `delimiters` (runs of them
  // count as one), copied NUL-terminated into `buffer`. Returns `line`, or -1 for a missing
  // line or column, a column beyond the 128th ("too large col") or a value that does not fit.
  int Column(int line, int n, std::string_view delimiters, std::span<char> buffer) const;

  // Frees the text; every lookup then finds nothing.
  void CloseTextTable();

  std::size_t LineCount() const { return lines_.size(); }
  std::string_view Line(std::size_t i) const {
    return std::string_view(text_).substr(lines_[i].first, lines_[i].second);
  }

 private:
  void CutLines();

  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> lines_;  // offset and length in text_
};

// True when `line` starts with `key` followed at once by a tab, a blank or "=".
bool LineHasKey(std::string_view line, std::string_view key);

// The value of a line with key `key`: after the run of tabs, blanks and "=" that follows the
// key and after one opening quote, up to the end of the line or the first '"', '#', '\'' or ';'.
std::string_view LineValue(std::string_view line, std::string_view key);

}  // namespace qv::player
