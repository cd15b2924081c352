// How player-cli reports: text or JSON on standard output, failures with the player's texts.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace qv::player::cli {

// Writes a failure and returns `exitCode`: {"error": text} on `out` for JSON, else the text
// (with "player-cli: " before it) on `err`.
inline int Fail(bool json, std::ostream& out, std::ostream& err, std::string_view text, int exitCode = 1) {
  if (json)
    out << nlohmann::json{{"error", text}}.dump(2) << "\n";
  else
    err << "player-cli: " << text << "\n";
  return exitCode;
}

inline constexpr const char* kTimeForms = "times are written \"MM-DD HH:MM[:SS]\" or \"YYYY-MM-DD HH:MM[:SS]\"";

// One progress line on a terminal (standard error), rewritten in place at most ten times a
// second unless `changed` (a new status) says it must show now. Nothing when not a terminal.
class ProgressLine {
 public:
  explicit ProgressLine(bool terminal) : terminal_(terminal) {}
  void Show(const std::string& text, bool changed = false) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!changed && now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    dirty_ = true;
  }
  void Finish() {
    if (dirty_) std::fputs("\r\033[K", stderr);
    dirty_ = false;
  }

 private:
  bool terminal_;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point shown_{};
};

// A string that came from outside (names, texts) as valid JSON text: bytes that are not
// printable ASCII become '?', since the system's texts are 8-bit in an unknown code page.
std::string JsonSafe(std::string_view text);

}  // namespace qv::player::cli
