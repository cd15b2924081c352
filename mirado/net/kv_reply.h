// Key search in the video server's text replies: one "key=value" pair per line, searched by
// length (the replies are not NUL-terminated). Pure functions over outside input: every value
// is bounded by the reply and by the caller's field size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::net {

// Where a quoted value ends: at the next quote followed by CR LF (system information), or at
// the next quote ("SVRNAME", "CAMNAME").
enum class QuoteEnd { QuoteCrLf, Quote };

// The number right after `key` (which includes its '='): decimal, or hexadecimal after "0x" or
// "0X"; digits beyond 32 bits wrap. nullopt when the key is missing or no digit follows.
std::optional<uint32_t> ReadNumber(std::string_view reply, std::string_view key);

// The text after `key` up to CR LF or the end, at most `maxLength` characters.
std::optional<std::string> ReadLine(std::string_view reply, std::string_view key, std::size_t maxLength);

// The quoted text after `key` (the character after the key must be the opening quote), at most
// `maxLength` characters. nullopt when the key or the opening quote is missing; a value without
// its closing quote runs to the end of the reply (cut to `maxLength`).
std::optional<std::string> ReadQuoted(std::string_view reply, std::string_view key, QuoteEnd end,
                                      std::size_t maxLength);

}  // namespace qv::net
