/*
 * Carries one GET per connection. FormatRequest checks each field against its fixed-area limit and
 * adds a Basic authorisation line, and SendRequest connects and writes the request. CgiQuery or
 * PageQuery then read the reply into the caller's buffer and close the connection. CgiQuery reads
 * the header byte by byte and then exactly the announced body. PageQuery reads in chunks until the
 * server closes, the body is complete or the buffer is full. Errors come back as the negative
 * codes of http.h, or for pages as status 400.
 */
#include "mirado/net/http.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "mirado/net/host_spec.h"
#include "mirado/net/messages.h"

namespace qv::net {
namespace {

const Logger& Log() {
  static const Logger logger("http");
  return logger;
}

std::string Base64(std::string_view text) {
  // Base64 turns each 3 bytes into 4 characters, rounded up, plus the NUL that EVP_EncodeBlock
  // writes. "ab:cd" needs 4 × 2 + 1 = 9 bytes and encodes to 8 characters.
  std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
}

// Reads the reply header one byte at a time until CR LF CR LF or the buffer is full.
// Returns its length, or -2 when a receive failed.
long ReadHeader(int fd, std::span<char> buffer, int timeoutMs) {
  int state = 0;
  std::size_t n = 0;
  while (n < buffer.size() && state != 4) {
    uint8_t byte = 0;
    if (ReceiveExactly(fd, &byte, 1, timeoutMs) != 1) return kErrReceive;
    buffer[n++] = static_cast<char>(byte);
    // state counts the bytes of CR LF CR LF matched so far; any other byte starts the match over.
    const bool next = (byte == '\r' && (state == 0 || state == 2)) ||
                      (byte == '\n' && (state == 1 || state == 3));
    state = next ? state + 1 : 0;
  }
  return static_cast<long>(n);
}

// The number after "Content-Length:" (blanks allowed before it); nullopt when absent.
std::optional<std::size_t> ContentLength(std::string_view header) {
  constexpr std::string_view kKey = "Content-Length:";
  const auto pos = header.find(kKey);
  if (pos == std::string_view::npos) return std::nullopt;
  std::size_t i = pos + kKey.size();
  while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
  std::size_t value = 0;
  for (; i < header.size() && std::isdigit(static_cast<unsigned char>(header[i])); ++i) {
    value = value * 10 + static_cast<std::size_t>(header[i] - '0');
    // Stopping here keeps the sum from overflowing. Such a value is larger than any buffer, so
    // CgiQuery answers -5. A key followed by no digits gives 0.
    if (value > (std::size_t{1} << 40)) break;  // far beyond any buffer
  }
  return value;
}

}  // namespace

Result<void> CheckTarget(const RequestTarget& t) {
  if (t.host.size() > kHostMax) return MakeError(kErrConnect, "host text longer than 19 characters: " + t.host);
  if (t.path.size() > kPathMax) return MakeError(kErrConnect, "request path longer than 1,023 characters");
  if (t.user.size() > kUserMax) return MakeError(kErrConnect, "user name longer than 35 characters");
  if (t.password.size() > kPasswordMax) return MakeError(kErrConnect, "password longer than 35 characters");
  return {};
}

Result<std::string> BuildBasicAuthorization(std::string_view name, std::string_view user,
                                            std::string_view password) {
  std::string pair(user);
  pair += ':';
  pair += password;
  const std::string encoded = Base64(pair);
  // The 11 bytes are ": Basic ", CR LF and the NUL. With "Authorization" (13 characters) the
  // encoded pair may be 88 characters long, which allows a user:password pair of at most 66 bytes.
  if (name.size() + encoded.size() + 11 > kAuthorizationArea)
    return MakeError(kErrConnect, "user name and password too long for the authorisation line");
  std::string line(name);
  line += ": Basic ";
  line += encoded;
  line += "\r\n";
  return line;
}

Result<std::string> FormatRequest(const RequestTarget& t) {
  if (auto ok = CheckTarget(t); !ok) return ok.error();
  std::string auth;
  if (!t.user.empty() || !t.password.empty()) {
    auto line = BuildBasicAuthorization("Authorization", t.user, t.password);
    if (!line) return line.error();
    auth = std::move(*line);
  }
  std::string request = "GET " + t.path + " HTTP/1.1\r\nHost: " + t.host +
                        "\r\nConnection: Keep-Alive\r\n" + auth + "\r\n";
  if (request.size() > kRequestMax) return MakeError(kErrConnect, "request longer than 1,023 characters");
  return request;
}

Result<Socket> SendRequest(const RequestTarget& target, const QueryOptions& options) {
  auto request = FormatRequest(target);
  if (!request) return request.error();
  auto socket = ConnectWithTimeout(target.host, target.port, kNetTimeoutMs, options.wakeFd);
  if (!socket) return socket.error();
  // A partial send counts as a failure.
  if (SendAll(socket->fd(), request->data(), request->size()) != request->size())
    return MakeError(kErrConnect, "cannot send the request to " + target.host);
  return std::move(*socket);
}

int CgiQuery(const RequestTarget& target, std::span<char> buffer, const QueryOptions& options) {
  if (buffer.empty()) return kErrNoBuffer;
  auto socket = SendRequest(target, options);
  if (!socket) {
    Log().Debug(target.path + ": " + socket.error().message);
    return kErrReceive;
  }
  const long header = ReadHeader(socket->fd(), buffer, options.timeoutMs);
  if (header < 0) return kErrReceive;
  const auto headerLength = static_cast<std::size_t>(header);
  const auto body = ContentLength(std::string_view(buffer.data(), headerLength));
  // Without a Content-Length the body is not read, and only the header length is returned.
  if (!body) {
    CloseGracefully(*socket);
    return static_cast<int>(headerLength);
  }
  // This is checked before reading. With a 4,096-byte buffer and a 200-byte header, Content-Length
  // 4000 exceeds the 3,896 bytes left and gives -5.
  if (*body > buffer.size() - headerLength) return kErrTooLarge;
  auto* into = reinterpret_cast<uint8_t*>(buffer.data() + headerLength);
  if (*body > 0 && ReceiveExactly(socket->fd(), into, *body, options.timeoutMs) != *body) return kErrReceive;
  CloseGracefully(*socket);
  return static_cast<int>(headerLength + *body);
}

int CgiQuery(std::string_view path, std::string_view host, int port, std::string_view user,
             std::string_view password, std::span<char> buffer) {
  return CgiQuery(RequestTarget{std::string(host), port, std::string(path), std::string(user),
                                std::string(password)},
                  buffer);
}

int ReplyStatus(std::string_view reply) {
  if (reply.size() < 12) return 0;
  int status = 0;
  // Offset 9 is just past "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200.
  for (std::size_t i = 9; i < 12; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(reply[i]))) return 0;
    status = status * 10 + (reply[i] - '0');
  }
  return status;
}

namespace {

// True when the bytes in hand hold a whole header and the body it announces.
bool ReplyComplete(std::string_view have) {
  const auto end = have.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  const auto body = ContentLength(have.substr(0, end + 4));
  // A reply without Content-Length is never complete here, so PageQuery keeps reading until the
  // server closes or the buffer fills.
  return body && have.size() - (end + 4) >= *body;
}

}  // namespace

PageReply PageQuery(const PageServer& server, std::string_view path, std::span<char> buffer, NetUi& ui,
                    const QueryOptions& options) {
  if (server.address.empty()) {
    ui.ShowMessage(msg::kNoIpAddress);
    return {};
  }
  auto spec = ParseHostSpec(server.address);
  if (!spec) {
    ui.ShowMessage(msg::kParsingUrl);
    return {};
  }
  auto socket = SendRequest({spec->host, spec->port, std::string(path), server.user, server.password}, options);
  // A failed send or an empty buffer gives status 400 and length 0, with no message shown.
  if (!socket || buffer.empty()) return {};
  std::size_t have = 0;
  while (have < buffer.size()) {
    const long n = ReceiveSome(socket->fd(), reinterpret_cast<uint8_t*>(buffer.data()) + have,
                               buffer.size() - have, options.timeoutMs, options.wakeFd);
    // A count of zero or less ends the loop and keeps the bytes already stored.
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    if (ReplyComplete(std::string_view(buffer.data(), have))) break;
  }
  CloseGracefully(*socket);
  // A full buffer gives 400 whether or not the reply ended there. Otherwise, a status line that
  // cannot be read also gives 400.
  if (have == buffer.size()) return {400, have};
  const int status = ReplyStatus(std::string_view(buffer.data(), have));
  return {status == 0 ? 400 : status, have};
}

}  // namespace qv::net
