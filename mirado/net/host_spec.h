// Where the control's requests go: the server address text found once from the page or the
// proxy settings, and its parse into host, port and login before every request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv::net {

// [user[:password]@]host[:port], parsed.
struct HostSpec {
  std::string host;  // dotted IPv4 text (a name is resolved), at most 19 characters
  int port = 80;
  std::string user;
  std::string password;
};

// Parses [user[:password]@]host[:port]. A host part that begins with a letter is resolved with
// the system resolver (first IPv4 address); any other must be a dotted IPv4 address. Error -1
// when the name does not resolve, the address is not one ("999.1.1.1"), the port is not a
// number from 1 to 65535, or a part does not fit its field (host 19, user and password 35
// characters). Thread: any (the resolver may block).
Result<HostSpec> ParseHostSpec(std::string_view text);
// The checks of ParseHostSpec that need no resolver: the login and port parts, and a host that
// does not begin with a letter being a dotted IPv4 address. For checking a command line before
// anything else is done. Pure function.
Result<void> CheckHostSpec(std::string_view text);

// The proxy choice of the user's Internet settings.
struct ProxyChoice {
  bool enabled = false;  // "ProxyEnable" is 1
  std::string server;    // "ProxyServer", e.g. "http=10.0.0.1:8080;https=10.0.0.1:8443"
};

// The maximum length of the control's server address.
inline constexpr std::size_t kServerAddressMax = 128;

// Finds the text that ParseHostSpec later reads, once per control: the proxy's "http=" entry
// when a proxy is enabled; else the `ServerURL` property as is when it is not "NULL" (any case)
// and has no "http://"; else the host part of an http URL (the property, or the page's own
// address `location`). nullopt when the URL chosen does not begin with "http://"; an empty text
// when it is shorter than eight characters. At most `capacity` characters. Pure function.
std::optional<std::string> FindServerAddress(std::string_view serverUrlProperty,
                                             std::string_view location, const ProxyChoice& proxy,
                                             std::size_t capacity = kServerAddressMax);

}  // namespace qv::net
