// The relay step: asks the QLNK relay where a recording server registered under a device id
// is now. Login (challenge and MD5 digest of the built-in password), then one request for the
// device id, then the address (item 203), port (item 207) and text (item 211) of the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "player/remote/relay_codec.h"
#include "player/remote/socket_connection.h"

namespace qv::player {

// The relay login the player uses.
inline constexpr std::string_view kRelayUser = "rvs";
inline constexpr std::string_view kRelayPassword = "tulipox";
// The relay host of a new document. The maker's relay is configured per installation; the
// default names no real host, so that a lookup without one fails at once.
inline constexpr std::string_view kDefaultRelayHost = "qlnk.invalid";

// Turns a host name into an IPv4 address (host order); tests replace it.
using HostResolver = std::function<Result<uint32_t>(std::string_view name)>;

struct RelayQuery {
  std::string relayHost;   // a name, a dotted address, either optionally with ":port"
  std::string relayId;     // 12 hex digits
  uint8_t param1 = 2;      // the two parameter bytes of slot 4
  uint8_t param2 = 2;
  uint16_t records = 1;    // records wanted
  uint32_t challenge = 0;  // 0: drawn at random
  std::string password{kRelayPassword};
};

struct RelayAnswer {
  std::string address;  // dotted
  uint16_t port = 0;
  std::string text;     // item 211
};

// Splits "host" or "host:port" (the port defaults to 6001). Error -1 for a bad port.
Result<std::pair<std::string, uint16_t>> SplitRelayHost(std::string_view relayHost);

// The address of the relay host: a text of digits and dots that reads as four numbers each
// below 256 is the address itself; anything else ("192.168.1.300" included) goes to
// `resolver` and its first address is taken. Error -1 when that fails.
Result<uint32_t> ResolveRelayHost(std::string_view host, const HostResolver& resolver);

// Runs the lookup. Returns relay_result::kFound (1) with `answer` filled; 0 for arguments or a
// list the relay cannot be asked with (relay id not 12 hex digits, password not 1-16
// characters); -13 relay not reachable; -14 a send failed; -15 a head or body could not be
// read (also a reply without a body); -10 a reply larger than the receive area; any other
// value is the relay's status (-3: the device id is not registered). Each wait is held to
// `limits` (connect, then every send and receive). Blocking; thread-safe.
int RelayLookup(const RelayQuery& query, RelayAnswer& answer, const HostResolver& resolver,
                const TimeLimits& limits = {});

// The request list the player sends: command 102, one record with the relay id in slot 0 and,
// when either is non-zero, the two parameter bytes as "%02x %02x" in slot 4.
RelayRequestList PlayerRelayList(std::string_view relayId, uint8_t param1, uint8_t param2);

}  // namespace qv::player
