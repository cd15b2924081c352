/*
 * Each reader finds the first occurrence of the key anywhere in the reply and parses what directly
 * follows it. A key that is also the tail of a longer key therefore matches inside that longer key
 * if it comes first.
 */
#include "mirado/net/kv_reply.h"

#include <cctype>

namespace qv::net {

std::optional<uint32_t> ReadNumber(std::string_view reply, std::string_view key) {
  const auto pos = reply.find(key);
  if (pos == std::string_view::npos) return std::nullopt;
  std::string_view rest = reply.substr(pos + key.size());
  int base = 10;
  // Example: after "Id=", the text 0x1F then CR LF gives 31, stopping at the CR; "0x" with no hex
  // digit after it gives nullopt.
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    rest.remove_prefix(2);
  }
  uint32_t value = 0;
  std::size_t digits = 0;
  for (const char c : rest) {
    const auto u = static_cast<unsigned char>(c);
    int d = -1;
    if (std::isdigit(u)) d = u - '0';
    else if (base == 16 && std::isxdigit(u)) d = std::tolower(u) - 'a' + 10;
    if (d < 0) break;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

std::optional<std::string> ReadLine(std::string_view reply, std::string_view key, std::size_t maxLength) {
  const auto pos = reply.find(key);
  if (pos == std::string_view::npos) return std::nullopt;
  const std::string_view rest = reply.substr(pos + key.size());
  // Without a CR LF, find yields npos, so min picks maxLength and substr stops at the end of the
  // reply.
  return std::string(rest.substr(0, std::min(rest.find("\r\n"), maxLength)));
}

std::optional<std::string> ReadQuoted(std::string_view reply, std::string_view key, QuoteEnd end,
                                      std::size_t maxLength) {
  const auto pos = reply.find(key);
  if (pos == std::string_view::npos) return std::nullopt;
  std::string_view rest = reply.substr(pos + key.size());
  if (rest.empty() || rest[0] != '"') return std::nullopt;
  rest.remove_prefix(1);
  std::size_t close = std::string_view::npos;
  // Example: for the quoted text ab"c followed by a quote and CR LF, QuoteCrLf gives ab"c and
  // Quote gives ab.
  for (std::size_t i = rest.find('"'); i != std::string_view::npos; i = rest.find('"', i + 1)) {
    if (end == QuoteEnd::Quote || rest.substr(i + 1, 2) == "\r\n") {
      close = i;
      break;
    }
  }
  return std::string(rest.substr(0, std::min(close, maxLength)));
}

}  // namespace qv::net
