// How player-cli reports: text or JSON on standard output, failures with the player's texts.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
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

// A string that came from outside (names, texts) as valid JSON text: bytes that are not
// printable ASCII become '?', since the system's texts are 8-bit in an unknown code page.
std::string JsonSafe(std::string_view text);

}  // namespace qv::player::cli
