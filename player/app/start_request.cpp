/*
 * Parses the player's one-line command line into a StartRequest with small scanf-like readers
 * working over string_views. Each key is found at its first occurrence anywhere in the line, and
 * its numbers are read from just after it. The mode decides whether the param= word is needed and
 * how its tokens are read. Everything goes into a local request that is copied out only when every
 * check passes, so a failure leaves the caller's request as it was.
 */
#include "player/app/start_request.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <charconv>
#include <optional>
#include <vector>

namespace qv::player {
namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A signed decimal as "%d" reads it: blanks, an optional sign, at least one digit.
std::optional<long> ReadInt(std::string_view& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // from_chars rejects a leading '+', so it is skipped here; a '-' is left for from_chars to read.
  if (i < text.size() && text[i] == '+') ++i;
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  // Fails when there is no digit or the value does not fit a long; nothing is clamped here.
  if (ec != std::errc()) return std::nullopt;
  // Moves the caller's view past the digits, so the next read continues right after the number.
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The text after `key`, or nullopt when the key is not in the line.
std::optional<std::string_view> After(std::string_view line, std::string_view key) {
  // The key may sit inside a longer word, so "xsid=" also matches "sid=".
  const auto at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  return line.substr(at + key.size());
}

// "%d-%d %d:%d" after `key`: month-day hour:minute.
std::optional<std::array<long, 4>> ReadTime(std::string_view line, std::string_view key) {
  auto text = After(line, key);
  if (!text) return std::nullopt;
  std::array<long, 4> v{};
  const char separators[] = {'-', ' ', ':'};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto n = ReadInt(*text);
    if (!n) return std::nullopt;
    v[i] = *n;
    // Stops after the minute; whatever follows it is ignored.
    if (i == 3) break;
    // Like a blank in a scanf format, the space accepts any run of blanks, including none, while
    // '-' and ':' must appear exactly.
    if (separators[i] == ' ') {
      while (!text->empty() && IsBlank(text->front())) text->remove_prefix(1);
    } else if (text->empty() || text->front() != separators[i]) {
      return std::nullopt;
    } else {
      text->remove_prefix(1);
    }
  }
  // "13-01 00:00" fails on the month. Days are not checked against their month, so "02-31" passes.
  if (v[0] < 1 || v[0] > 12 || v[1] < 1 || v[1] > 31 || v[2] < 0 || v[2] > 23 || v[3] < 0 || v[3] > 59)
    return std::nullopt;
  return v;
}

std::optional<int16_t> ReadShortKey(std::string_view line, std::string_view key) {
  auto text = After(line, key);
  if (!text) return std::nullopt;
  const auto n = ReadInt(*text);
  if (!n || *n < -32768 || *n > 32767) return std::nullopt;
  return static_cast<int16_t>(*n);
}

// The blank-free word after "param=", cut into tokens at ',' and '"' (runs count as one).
std::optional<std::vector<std::string_view>> ParamTokens(std::string_view line) {
  auto text = After(line, "param=");
  if (!text) return std::nullopt;
  while (!text->empty() && IsBlank(text->front())) text->remove_prefix(1);
  std::size_t length = 0;
  while (length < text->size() && !IsBlank((*text)[length])) ++length;
  const std::string_view word = text->substr(0, length);
  // Fails when nothing follows "param=" on the line or the word is over 47 characters.
  if (word.empty() || word.size() > kParamWordMax) return std::nullopt;
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  // Runs of separators give no empty token, so "a,,b" yields two tokens and a missing field shifts
  // the later ones left.
  while ((pos = word.find_first_not_of(",\"", pos)) != std::string_view::npos) {
    const auto end = word.find_first_of(",\"", pos);
    tokens.push_back(word.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    pos = end;
  }
  return tokens;
}

// atoi: no number is 0; held to 32 bits.
long Atoi(std::string_view token) {
  const auto n = ReadInt(token);
  // A token that is not a number reads as 0, which a REMOTE port then rejects.
  return n ? std::clamp<long>(*n, INT32_MIN, INT32_MAX) : 0;
}

bool ReadRemote(const std::vector<std::string_view>& tokens, RemoteServerRequest& remote) {
  if (tokens.size() < 5) return false;
  // The port token (index 1) is checked by its value alone, not its length.
  for (std::size_t i : {0u, 2u, 3u, 4u})
    if (tokens[i].size() > kRemoteTokenMax) return false;
  const long port = Atoi(tokens[1]);
  if (port < 1 || port > 65535) return false;
  // Tokens arrive as address, port, name, user, password; serverIndex starts at -1.
  remote = RemoteServerRequest{-1, std::string(tokens[2]), std::string(tokens[0]), static_cast<int32_t>(port),
                               std::string(tokens[3]), std::string(tokens[4])};
  return true;
}

}  // namespace

int ParseCommandLine(std::string_view line, StartRequest& request) {
  StartRequest r;
  // The first mode found in this order wins, so a line naming both REMOTE and LOCAL is taken as
  // REMOTE.
  if (line.find("mode=REMOTE") != std::string_view::npos)
    r.mode = kModeRemote;
  else if (line.find("mode=LOCAL") != std::string_view::npos)
    r.mode = kModeLocal;
  else if (line.find("mode=FOLDER") != std::string_view::npos)
    r.mode = kModeFolder;
  else
    return -1;
  if (r.mode != kModeFolder) {
    const auto tokens = ParamTokens(line);
    // A word made only of separators, such as ",", gives no tokens and fails the line.
    if (!tokens || tokens->empty()) return -1;
    if (r.mode == kModeRemote && !ReadRemote(*tokens, r.remote)) return -1;
    // LOCAL uses only the first token; a token that is not a number gives index 0.
    if (r.mode == kModeLocal) r.localIndex = static_cast<int32_t>(Atoi((*tokens)[0]));
  }
  const auto site = ReadShortKey(line, "sid="), camera = ReadShortKey(line, "cid=");
  const auto start = ReadTime(line, "stime="), end = ReadTime(line, "etime=");
  if (!site || !camera || !start || !end) return -1;
  r.siteId = *site;
  r.cameraId = *camera;
  // Months are stored 0-11, so "05" becomes 4.
  r.startMonth = static_cast<int32_t>((*start)[0] - 1);
  r.endMonth = static_cast<int32_t>((*end)[0] - 1);
  r.startDay = static_cast<int32_t>((*start)[1]);
  r.endDay = static_cast<int32_t>((*end)[1]);
  r.startHour = static_cast<int32_t>((*start)[2]);
  r.endHour = static_cast<int32_t>((*end)[2]);
  r.startMinute = static_cast<int32_t>((*start)[3]);
  r.endMinute = static_cast<int32_t>((*end)[3]);
  request = r;
  return 0;
}

}  // namespace qv::player
