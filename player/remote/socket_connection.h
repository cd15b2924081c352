// One TCP connection of the recording-server and relay clients, with a time limit on every
// wait. Limits are in milliseconds; a negative limit waits without end. The callers of the
// protocol pass 5 s to connect and 6 s to every send and receive.
//
// One object per connection, used by one thread at a time. Closing is idempotent; the
// destructor closes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/platform/unique_fd.h"
#include "common/result.h"

namespace qv::player {

struct TimeLimits {
  int connectMs = 5000;
  int ioMs = 6000;
};

// The IPv4 address of a host text: a dotted address as is, else the first address of the
// name. Error -1 when it does not resolve. Blocking; thread-safe.
Result<uint32_t> ResolveIpv4(std::string_view host);
std::string Ipv4Text(uint32_t address);  // host-order number -> "a.b.c.d"

class SocketConnection {
 public:
  SocketConnection() = default;
  SocketConnection(SocketConnection&&) noexcept = default;
  SocketConnection& operator=(SocketConnection&&) noexcept = default;

  // Connects to `address` (dotted or a name) and `port` within `limitMs`. 0 or -1.
  int Connect(std::string_view address, uint16_t port, int limitMs);

  // Sends all of `bytes`, each wait within `limitMs`. The length, or -1 on a time-out or a
  // failure (which also clears the connected flag).
  int Send(std::span<const uint8_t> bytes, int limitMs);

  // Reads exactly `buffer.size()` bytes, each wait within `limitMs`. The count read, which is
  // short when the peer closed first; -1 on a time-out or an error (the socket is closed).
  int ReceiveExact(std::span<uint8_t> buffer, int limitMs);

  // Reads one message of the recording-server protocol: its 12-byte head, then the rest up to
  // the total length at head offset 4. The byte count; 0 when the peer closed before a head;
  // -1 on an error, a time-out, a total length below 12 or one larger than `buffer` (the
  // message is then refused and the socket closed).
  int ReceiveMessage(std::span<uint8_t> buffer, int limitMs);

  void Close();

  // Ends a transaction early: no more sending, then reads and drops what the peer still sends
  // until it closes (at most `limitMs` in all). 0 when the peer closed cleanly, else -1.
  int CloseGracefully(int limitMs);

  bool connected() const { return connected_; }
  const std::string& peer() const { return peer_; }
  uint16_t port() const { return port_; }

 private:
  // Waits for `events` on the socket; 1 ready, 0 time-out, -1 error.
  int Wait(short events, int limitMs) const;

  platform::UniqueFd fd_;
  bool connected_ = false;
  uint16_t port_ = 0;
  std::string peer_;
};

}  // namespace qv::player
