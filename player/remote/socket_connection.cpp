/*
 * Wraps one IPv4 TCP socket for the recording-server and relay clients. Every blocking step goes
 * through Wait, a poll with the caller's limit: Connect runs the handshake non-blocking so it can
 * be timed and then returns the socket to blocking mode, while Send and ReceiveExact poll before
 * each non-blocking chunk. ReceiveMessage builds on ReceiveExact to read a head and then exactly
 * the length it announces. Close and CloseGracefully reset the descriptor and the connected flag.
 */
#include "player/remote/socket_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/byte_order.h"

namespace qv::player {
namespace {

bool SetNonBlocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

}  // namespace

Result<uint32_t> ResolveIpv4(std::string_view host) {
  const std::string text(host);
  in_addr a{};
  // A dotted address is used without a lookup; inet_pton gives network order, so it is turned to
  // host order like the getaddrinfo path.
  if (::inet_pton(AF_INET, text.c_str(), &a) == 1) return ntohl(a.s_addr);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // Asking for AF_INET only makes ai_addr a sockaddr_in, and only the first entry of the list is
  // used.
  const int rc = ::getaddrinfo(text.c_str(), nullptr, &hints, &list);
  if (rc != 0 || !list) return MakeError(-1, "cannot resolve \"" + text + "\": " + ::gai_strerror(rc));
  const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(list);
  return address;
}

std::string Ipv4Text(uint32_t address) {
  in_addr a{};
  // Addresses are passed around in host order, so this goes back to network order for inet_ntop.
  a.s_addr = htonl(address);
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

int SocketConnection::Wait(short events, int limitMs) const {
  pollfd p{fd_.get(), events, 0};
  for (;;) {
    // A negative limit becomes poll's -1, no time limit.
    const int rc = ::poll(&p, 1, limitMs < 0 ? -1 : limitMs);
    // An interrupted poll restarts with the full limit.
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return -1;
    // Any positive count gives 1, including error or hang-up events that poll reports unasked; the
    // following send or recv then fails.
    return rc == 0 ? 0 : 1;
  }
}

int SocketConnection::Connect(std::string_view address, uint16_t port, int limitMs) {
  // Closing first lets one object be reconnected without keeping the previous socket.
  Close();
  const auto ip = ResolveIpv4(address);
  if (!ip) return -1;
  fd_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Non-blocking mode lets connect return at once so that the wait below can apply the limit.
  if (!fd_.valid() || !SetNonBlocking(fd_.get(), true)) return Close(), -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(*ip);
  // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is known only once the
  // socket becomes writable.
  if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS)
    return Close(), -1;
  int error = 0;
  socklen_t len = sizeof error;
  // Writability alone is not success: SO_ERROR holds the handshake's result, e.g. a refused
  // connection. The socket then returns to blocking mode.
  if (Wait(POLLOUT, limitMs) != 1 || ::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
      error != 0 || !SetNonBlocking(fd_.get(), false))
    return Close(), -1;
  // Small requests go out at once with Nagle's delay turned off; a failure to set it is ignored.
  const int one = 1;
  ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  connected_ = true;
  port_ = port;
  peer_ = Ipv4Text(*ip);
  return 0;
}

int SocketConnection::Send(std::span<const uint8_t> bytes, int limitMs) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!fd_.valid() || Wait(POLLOUT, limitMs) != 1) {
      connected_ = false;
      return -1;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
    const ssize_t n = ::send(fd_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A failed send only clears the flag; the descriptor stays open until Close.
    if (n <= 0) {
      connected_ = false;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int>(done);
}

int SocketConnection::ReceiveExact(std::span<uint8_t> buffer, int limitMs) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // Each chunk gets the whole limit again, so a slow peer can stretch a full read past
    // `limitMs`.
    if (!fd_.valid() || Wait(POLLIN, limitMs) != 1) return Close(), -1;
    const ssize_t n = ::recv(fd_.get(), buffer.data() + done, buffer.size() - done, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return Close(), -1;
    if (n == 0) break;  // the peer closed: what was read is the answer
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int>(done);
}

int SocketConnection::ReceiveMessage(std::span<uint8_t> buffer, int limitMs) {
  if (buffer.size() < 12) return -1;
  const int head = ReceiveExact(buffer.first(12), limitMs);
  // 0 only when the peer closed before the first byte; a head cut off after 1 to 11 bytes gives
  // -1.
  if (head == 0) return 0;
  if (head < 12) return -1;
  const uint32_t total = LoadU32LE(buffer.data() + 4);
  // The total includes the head, so 12 is the least; a total of 100 with a 64-byte buffer is
  // refused.
  if (total < 12 || total > buffer.size()) return Close(), -1;
  // For a total of exactly 12 this reads nothing and returns 0, which matches.
  const int rest = ReceiveExact(buffer.subspan(12, total - 12), limitMs);
  if (rest != static_cast<int>(total - 12)) return Close(), -1;
  return static_cast<int>(total);
}

void SocketConnection::Close() {
  fd_.Reset();
  connected_ = false;
}

int SocketConnection::CloseGracefully(int limitMs) {
  if (!fd_.valid()) return -1;
  ::shutdown(fd_.get(), SHUT_WR);
  // One deadline covers the whole drain; with a negative limit it is computed but not used.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int result = -1;
  uint8_t sink[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (limitMs >= 0 && left.count() <= 0) break;
    if (Wait(POLLIN, limitMs < 0 ? -1 : static_cast<int>(left.count())) != 1) break;
    const ssize_t n = ::recv(fd_.get(), sink, sizeof sink, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // Only end-of-stream (recv returning 0) counts as a clean close; a time-out or an error
      // leaves -1.
      result = n == 0 ? 0 : -1;
      break;
    }
  }
  Close();
  return result;
}

}  // namespace qv::player
