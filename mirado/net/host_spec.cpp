/*
 * Turns the user's server text into a request target. FindServerAddress picks that text once from
 * the proxy settings, the ServerURL property or the page address. ParseHostSpec splits it into
 * login, host and port, and resolves a name to dotted IPv4 text. CheckHostSpec runs the same split
 * without the resolver, so a command line can be checked without network access.
 */
#include "mirado/net/host_spec.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <charconv>

#include "common/text_compare.h"
#include "mirado/net/http.h"

namespace qv::net {
namespace {

Result<std::string> Resolve(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // Only the first IPv4 address of the list is used; a failed lookup or an empty list gives error
  // -1.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
    return MakeError(-1, "cannot resolve the server name \"" + name + "\"");
  char text[INET_ADDRSTRLEN] = {};
  const auto* addr = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text);
  freeaddrinfo(list);
  return std::string(text);
}

// The parse without the resolver: a host that begins with a letter is kept as a name.
Result<HostSpec> SplitHostSpec(std::string_view text) {
  HostSpec spec;
  std::string_view hostPart = text;
  const auto at = text.find('@');
  if (at != std::string_view::npos) {
    const auto colon = text.find(':');
    if (colon < at) {
      spec.user = std::string(text.substr(0, colon));
      spec.password = std::string(text.substr(colon + 1, at - colon - 1));
    }
    hostPart = text.substr(at + 1);
  }
  if (spec.user.size() > kUserMax || spec.password.size() > kPasswordMax)
    return MakeError(-1, "user or password longer than 35 characters");
  const auto colon = hostPart.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view digits = hostPart.substr(colon + 1);
    int port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The whole text after the ':' must be the number, so "host:80x" and an empty "host:" are
    // rejected.
    if (ec != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535)
      return MakeError(-1, "not a port number: \"" + std::string(digits) + "\"");
    spec.port = port;
  }
  spec.host = std::string(hostPart.substr(0, colon));
  if (spec.host.empty()) return MakeError(-1, "no host in \"" + std::string(text) + "\"");
  if (!std::isalpha(static_cast<unsigned char>(spec.host[0]))) {
    // A host that is not a name is an IPv4 address in dotted form, each part 0-255.
    in_addr address{};
    if (inet_pton(AF_INET, spec.host.c_str(), &address) != 1)
      return MakeError(-1, "\"" + spec.host + "\" is not an IPv4 address (four numbers 0-255 with dots) nor a name");
  }
  return spec;
}

}  // namespace

Result<void> CheckHostSpec(std::string_view text) {
  auto spec = SplitHostSpec(text);
  if (!spec) return spec.error();
  return {};
}

Result<HostSpec> ParseHostSpec(std::string_view text) {
  auto spec = SplitHostSpec(text);
  if (!spec) return spec.error();
  if (std::isalpha(static_cast<unsigned char>(spec->host[0]))) {
    auto resolved = Resolve(spec->host);
    if (!resolved) return resolved.error();
    spec->host = std::move(*resolved);
  }
  // The length is checked after resolving, so it applies to the dotted text that is actually sent.
  if (spec->host.size() > kHostMax) return MakeError(-1, "host longer than 19 characters: " + spec->host);
  return spec;
}

std::optional<std::string> FindServerAddress(std::string_view serverUrlProperty,
                                             std::string_view location, const ProxyChoice& proxy,
                                             std::size_t capacity) {
  constexpr std::string_view kScheme = "http://";
  if (proxy.enabled) {
    const std::string_view server = std::string_view(proxy.server).substr(0, 128);
    const auto pos = server.find("http=");
    if (pos != std::string_view::npos) {
      const std::string_view rest = server.substr(pos + 5);
      return std::string(rest.substr(0, std::min(rest.find(';'), capacity)));
    }
  }
  const bool isNull = EqualsNoCase(serverUrlProperty, "NULL");
  if (!isNull && serverUrlProperty.find(kScheme) == std::string_view::npos)
    return std::string(serverUrlProperty.substr(0, capacity));
  const std::string_view url = isNull ? location.substr(0, 128) : serverUrlProperty;
  if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  if (url.size() < 8) return std::string();
  const std::string_view rest = url.substr(kScheme.size());
  return std::string(rest.substr(0, std::min(rest.find('/'), capacity)));
}

}  // namespace qv::net
