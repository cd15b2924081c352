/*
 * Blocking IPv4 TCP helpers over POSIX sockets. ConnectWithTimeout connects without blocking,
 * waits with poll (which a wake descriptor can cut short), then makes the socket blocking again
 * and turns on TCP_NODELAY. Receives first try recvmsg with MSG_DONTWAIT and wait through PollFor
 * only when nothing is queued. ReceiveExactly builds on any ByteSource, and CloseGracefully shuts
 * the socket down, drains it into a per-thread scratch buffer and closes it.
 */
#include "mirado/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace qv::net {
namespace {

using Clock = std::chrono::steady_clock;

// Turns an errno value into text with strerror_r. The result is copied into the string before buf
// goes out of scope.
std::string SystemText(int errnum) {
  char buf[128];
  return strerror_r(errnum, buf, sizeof buf);
}

// Changes only the O_NONBLOCK bit and keeps the other file status flags. Returns false when either
// fcntl call fails.
bool SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, wanted) == 0;
}

// Polls `fd` for `events` and the wake descriptor for input. 1 ready, 0 time-out, -1 error
// or woken. EINTR restarts the wait with the time that is left.
int PollFor(int fd, short events, int timeoutMs, int wakeFd, short* revents = nullptr) {
  // The deadline is fixed once, so an EINTR restart waits only for the time left. For example, a
  // 500 ms wait interrupted after 200 ms waits 300 ms more. A negative time-out makes poll wait
  // without limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    // Without a wake descriptor, only fd is polled.
    const int n = poll(fds, wakeFd >= 0 ? 2 : 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    // A wake descriptor that has fired takes precedence, even when fd is also ready.
    if (wakeFd >= 0 && fds[1].revents != 0) return -1;
    if (revents) *revents = fds[0].revents;
    return 1;
  }
}

}  // namespace

// Closes the descriptor it holds before taking the new one. Reset() with no argument leaves the
// Socket empty.
void Socket::Reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Result<Socket> ConnectWithTimeout(std::string_view host, int port, int timeoutMs, int wakeFd) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const std::string text(host);
  // The port range and the dotted IPv4 text are checked before any socket exists.
  if (port < 1 || port > 65535 || inet_pton(AF_INET, text.c_str(), &addr.sin_addr) != 1)
    return MakeError(-1, "not an IPv4 address and port: " + text + ":" + std::to_string(port));
  // The Socket owns the descriptor, so every early error return below closes it.
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!s.valid()) return MakeError(-1, "cannot create a socket: " + SystemText(errno));
  // Non-blocking, so connect returns EINPROGRESS at once and the wait is bounded by timeoutMs and
  // the wake descriptor.
  if (!SetBlocking(s.fd(), false)) return MakeError(-1, "cannot configure the socket: " + SystemText(errno));
  const std::string where = text + ":" + std::to_string(port);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return MakeError(-1, "cannot connect to " + where + ": " + SystemText(errno));
    short revents = 0;
    const int ready = PollFor(s.fd(), POLLOUT, timeoutMs, wakeFd, &revents);
    if (ready == 0) return MakeError(-1, "no answer from " + where + " within " + std::to_string(timeoutMs) + " ms");
    if (ready < 0) return MakeError(-1, "connecting to " + where + " was interrupted");
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR yields the outcome of the pending connect. If getsockopt itself fails, its errno is
    // reported instead.
    if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    // Readiness without POLLOUT and with no stored error (for example, only a hang-up) is reported
    // as a refused connection.
    if (err != 0 || !(revents & POLLOUT))
      return MakeError(-1, "cannot connect to " + where + ": " + SystemText(err ? err : ECONNREFUSED));
  }
  if (!SetBlocking(s.fd(), true)) return MakeError(-1, "cannot configure the socket: " + SystemText(errno));
  const int one = 1;
  // Disables Nagle's delay so small requests go out at once. A failure here is ignored.
  setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

std::size_t SendAll(int fd, const void* bytes, std::size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  std::size_t sent = 0;
  while (sent < length) {
    // MSG_NOSIGNAL makes a closed peer return an EPIPE error rather than raise SIGPIPE. A failure
    // loses the count of bytes already sent.
    const ssize_t n = ::send(fd, p + sent, length - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    sent += static_cast<std::size_t>(n);
  }
  return length;
}

int WaitReadable(int fd, int timeoutMs, int wakeFd) {
  const int ready = PollFor(fd, POLLIN, timeoutMs, wakeFd);
  // Maps PollFor's results: 1 becomes 0, 0 becomes -2, and -1 stays -1.
  return ready > 0 ? 0 : (ready == 0 ? -2 : -1);
}

namespace {

long ReceiveSomeWith(int fd, iovec* parts, int count, int timeoutMs, int wakeFd,
                     const std::function<void()>& beforeWait) {
  // Data already waiting is taken at once: the wait costs a system call per receive, which the
  // stream's back-to-back pictures need not pay.
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = static_cast<std::size_t>(count);
  for (;;) {
    // MSG_DONTWAIT per call keeps the descriptor blocking for other users.
    const ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT);
    // A return of 0 means the peer closed, which callers cannot tell apart from a time-out.
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // Runs only when no data is queued, just before the thread may sleep.
    if (beforeWait) beforeWait();
    const int wait = WaitReadable(fd, timeoutMs, wakeFd);
    if (wait == -2) return 0;
    if (wait != 0) return -1;
  }
}

}  // namespace

long ReceiveSome(int fd, uint8_t* buffer, std::size_t length, int timeoutMs, int wakeFd) {
  iovec part{buffer, length};
  return ReceiveSomeWith(fd, &part, 1, timeoutMs, wakeFd, {});
}

long SocketSource::ReceiveSome(uint8_t* buffer, std::size_t length, int timeoutMs) {
  iovec part{buffer, length};
  return ReceiveSomeWith(fd_, &part, 1, timeoutMs, wakeFd_, beforeWait_);
}

long SocketSource::ReceiveSomeSpill(uint8_t* buffer, std::size_t length, uint8_t* spill, std::size_t spillLength,
                                    int timeoutMs) {
  iovec parts[2] = {{buffer, length}, {spill, spillLength}};
  // The spill buffer is passed only when it exists and is non-empty. recvmsg fills buffer
  // completely before writing into spill.
  return ReceiveSomeWith(fd_, parts, spill && spillLength > 0 ? 2 : 1, timeoutMs, wakeFd_, beforeWait_);
}

std::size_t ReceiveExactly(ByteSource& source, uint8_t* buffer, std::size_t length, int timeoutMs,
                           std::size_t* received) {
  std::size_t have = 0;
  while (have < length) {
    const long n = source.ReceiveSome(buffer + have, length - have, timeoutMs);
    // Each receive gets the full timeoutMs, so the whole call can wait longer than timeoutMs.
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (received) *received = have;
  return have == length ? length : 0;
}

std::size_t ReceiveExactly(int fd, uint8_t* buffer, std::size_t length, int timeoutMs,
                           std::size_t* received) {
  SocketSource source(fd);
  return ReceiveExactly(source, buffer, length, timeoutMs, received);
}

void CloseGracefully(Socket& socket, int drainLimitMs) {
  if (!socket.valid()) return;
  ::shutdown(socket.fd(), SHUT_RDWR);
  const auto deadline = Clock::now() + std::chrono::milliseconds(drainLimitMs);
  // 100 KiB per thread keeps this large buffer off the stack, and no two threads share it.
  static thread_local uint8_t scratch[102400];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    // Each receive waits only for the time left. A close, an error or that time running out ends
    // the drain.
    if (ReceiveSome(socket.fd(), scratch, sizeof scratch, static_cast<int>(left.count())) <= 0) break;
  }
  socket.Reset();
}

}  // namespace qv::net
