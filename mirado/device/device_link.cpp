/*
 * Implements the real transport and the reply helpers the device pages share. Get sends one
 * request through the mirado/net request layer, then reads into a fixed 16 KiB buffer until the
 * announced body has arrived, the peer stops sending or the buffer is full. The bytes read are
 * split by ParseHttpReply into status and body. Address problems are shown through the UiSink,
 * while request failures only go to the "device" log. ReplyNumber is the common reader for the
 * "KEY=number" values the PTZ and relay pages parse.
 */
#include "mirado/device/device_link.h"

#include <cctype>
#include <vector>

#include "common/log.h"
#include "mirado/net/host_spec.h"
#include "mirado/net/http.h"
#include "mirado/net/kv_reply.h"
#include "mirado/net/messages.h"

namespace qv::device {
namespace {

// The replies of the device pages are a few lines; a longer one is cut here.
constexpr std::size_t kReplyLimit = 16 * 1024;

// Function-local static, built on the first call and shared by every later request.
const Logger& Log() {
  static const Logger logger("device");
  return logger;
}

// The body length announced by "Content-Length:" in `header`, if any.
std::optional<std::size_t> AnnouncedLength(std::string_view header) {
  const auto at = header.find("Content-Length:");
  if (at == std::string_view::npos) return std::nullopt;
  // "Content-Length:" is 15 characters, so `i` starts just after the colon; the search is
  // case-sensitive, so a lower-case header counts as absent.
  std::size_t i = at + 15;
  while (i < header.size() && header[i] == ' ') ++i;
  // At most 9 digits are read so `n` stays below 10^9; a tenth digit is ignored, e.g.
  // "Content-Length: 1234567890" gives 123456789.
  std::size_t n = 0, digits = 0;
  for (; i < header.size() && std::isdigit(static_cast<unsigned char>(header[i])) && digits < 9; ++i, ++digits)
    n = n * 10 + static_cast<std::size_t>(header[i] - '0');
  if (digits == 0) return std::nullopt;
  return n;
}

// True only once the header's end is seen and at least the announced number of body bytes followed
// it, e.g. header end at 40 with length 10 needs 54 bytes. Without a length it stays false, so Get
// reads until the peer stops or the buffer fills.
bool Complete(std::string_view have) {
  const auto end = have.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  const auto length = AnnouncedLength(have.substr(0, end));
  // The found "\r\n\r\n" lies inside `have`, so `have.size() - (end + 4)` cannot wrap below zero.
  return length && have.size() - (end + 4) >= *length;
}

}  // namespace

HttpReply ParseHttpReply(std::string_view raw) {
  HttpReply r;
  if (raw.size() >= 12 && raw.substr(0, 5) == "HTTP/") {
    const auto blank = raw.find(' ');
    // The check makes sure three characters follow the first blank, e.g. "HTTP/1.1 404 Not Found"
    // has its blank at 8 and reads digits 9 to 11 as 404.
    if (blank != std::string_view::npos && blank + 3 < raw.size()) {
      int status = 0;
      bool digits = true;
      for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(raw[i]))) digits = false;
        else status = status * 10 + (raw[i] - '0');
      }
      r.status = digits ? status : 0;
    }
  }
  auto end = raw.find("\r\n\r\n");
  if (end != std::string_view::npos) {
    r.body = std::string(raw.substr(end + 4));
  } else {
    end = raw.find("\r\n");
    r.body = end == std::string_view::npos ? std::string() : std::string(raw.substr(end + 2));
  }
  return r;
}

// Only the first occurrence of `key` is used. A leading '-' is taken off here and the rest is
// handed to net::ReadNumber as "=digits", e.g. "DOCOUNT=-3" becomes "=3" and gives -3.
std::optional<int64_t> ReplyNumber(std::string_view body, std::string_view key) {
  const auto at = body.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = body.substr(at + key.size());
  bool negative = false;
  if (!rest.empty() && rest[0] == '-') {
    negative = true;
    rest.remove_prefix(1);
  }
  // The number itself reads as the request layer reads every reply number (mirado/net).
  const std::string keyless = "=" + std::string(rest.substr(0, 24));
  const auto value = net::ReadNumber(keyless, "=");
  if (!value) return std::nullopt;
  return negative ? -static_cast<int64_t>(*value) : static_cast<int64_t>(*value);
}

NetTransport::NetTransport(std::string address, platform::UiSink& ui, int timeoutMs)
    : address_(std::move(address)), ui_(ui), timeoutMs_(timeoutMs) {}

std::optional<HttpReply> NetTransport::Get(std::string_view path, const Credentials& login) {
  if (address_.empty()) {
    ui_.ShowMessage(net::msg::kNoIpAddress, kCaption, platform::kMbOk | platform::kMbIconWarning);
    return std::nullopt;
  }
  auto host = net::ParseHostSpec(address_);
  if (!host) {
    ui_.ShowMessage(net::msg::kParsingUrl, kCaption, platform::kMbOk | platform::kMbIconWarning);
    return std::nullopt;
  }
  net::RequestTarget target{host->host, host->port, std::string(path), login.user, login.password};
  // The comma operator sets both fields, so a login inside the address replaces the user and the
  // password passed in.
  if (!host->user.empty()) target.user = host->user, target.password = host->password;
  auto socket = net::SendRequest(target, {timeoutMs_, -1});
  if (!socket) {
    Log().Info(std::string(path) + ": " + socket.error().message);
    return std::nullopt;
  }
  std::vector<uint8_t> buffer(kReplyLimit);
  std::size_t have = 0;
  while (have < buffer.size()) {
    const long n = net::ReceiveSome(socket->fd(), buffer.data() + have, buffer.size() - have, timeoutMs_);
    // End of stream, timeout or error all stop reading and keep what already arrived.
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    if (Complete(std::string_view(reinterpret_cast<const char*>(buffer.data()), have))) break;
  }
  net::CloseGracefully(*socket);
  // No bytes at all is reported like no reply, and is not parsed into a status 0 reply.
  if (have == 0) return std::nullopt;
  return ParseHttpReply(std::string_view(reinterpret_cast<const char*>(buffer.data()), have));
}

// Does nothing when no UiSink is set.
void DeviceServer::Show(std::string_view text) const {
  if (ui) ui->ShowMessage(text, kCaption, platform::kMbOk | platform::kMbIconWarning);
}

}  // namespace qv::device
