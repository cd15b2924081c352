// Blocking TCP primitives under every request of the live-view control: connect with a
// time-out, send everything, wait for data, receive some or exactly N bytes, close gracefully.
// Each request has its own socket; nothing here keeps shared state, so any thread may call.
//
// Waits can be cut short by a wake descriptor (an eventfd or a pipe's read end): when it turns
// readable the wait fails at once. The stream session uses it to stop without sitting out its
// 10-second receive time-out; -1 means no wake descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace qv::net {

// The time-out of every network wait unless a caller says otherwise.
inline constexpr int kNetTimeoutMs = 10000;

// An owned TCP socket, closed (abruptly) when its owner goes away; CloseGracefully for the
// orderly end. Move-only.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) noexcept : fd_(fd) {}
  ~Socket() { Reset(); }
  Socket(Socket&& other) noexcept : fd_(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

// Connects to `host` (dotted IPv4 text, never a name) and `port`, waiting at most `timeoutMs`
// (negative: without limit). The socket is blocking again on return. Errors carry code -1 and
// say what failed (address, refused, time-out).
Result<Socket> ConnectWithTimeout(std::string_view host, int port, int timeoutMs, int wakeFd = -1);

// Sends all `length` bytes; returns length, or 0 when a send failed or sent nothing.
std::size_t SendAll(int fd, const void* bytes, std::size_t length);

// 0 when `fd` is readable (data, end of stream or an error to collect), -2 when `timeoutMs`
// passed first, -1 on error or when the wake descriptor fired.
int WaitReadable(int fd, int timeoutMs, int wakeFd = -1);

// Where received bytes come from: a socket, or memory in tests and fuzz targets.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Waits up to `timeoutMs` for data, then performs one receive of at most `length` bytes.
  // Returns the count (> 0), 0 when the time-out passed first or the peer has closed, and -1 on
  // an error.
  virtual long ReceiveSome(uint8_t* buffer, std::size_t length, int timeoutMs) = 0;
  // As ReceiveSome, but once `length` bytes are in, further bytes already waiting may go on
  // into `spill` (at most `spillLength`) in the same receive: the end of one picture and the
  // start of the next for one system call, each in its own buffer. Returns the total count. By
  // default nothing spills.
  virtual long ReceiveSomeSpill(uint8_t* buffer, std::size_t length, uint8_t* spill, std::size_t spillLength,
                                int timeoutMs) {
    (void)spill;
    (void)spillLength;
    return ReceiveSome(buffer, length, timeoutMs);
  }
};

// A ByteSource over a socket descriptor it does not own. `beforeWait`, when set, runs on the
// receiving thread each time a receive finds no data waiting and is about to wait for some: the
// stream thread hands over the pictures it has queued quietly before it sleeps.
class SocketSource final : public ByteSource {
 public:
  explicit SocketSource(int fd, int wakeFd = -1, std::function<void()> beforeWait = {})
      : fd_(fd), wakeFd_(wakeFd), beforeWait_(std::move(beforeWait)) {}
  long ReceiveSome(uint8_t* buffer, std::size_t length, int timeoutMs) override;
  long ReceiveSomeSpill(uint8_t* buffer, std::size_t length, uint8_t* spill, std::size_t spillLength,
                        int timeoutMs) override;

 private:
  int fd_;
  int wakeFd_;
  std::function<void()> beforeWait_;
};

// One wait, then one receive; see ByteSource::ReceiveSome.
long ReceiveSome(int fd, uint8_t* buffer, std::size_t length, int timeoutMs, int wakeFd = -1);

// Repeats ReceiveSome until `length` bytes are in; returns length, or 0 when the peer closed,
// an error occurred or a wait timed out first (the bytes that did arrive stay in the buffer;
// `received`, when given, tells how many).
std::size_t ReceiveExactly(ByteSource& source, uint8_t* buffer, std::size_t length, int timeoutMs,
                           std::size_t* received = nullptr);
std::size_t ReceiveExactly(int fd, uint8_t* buffer, std::size_t length, int timeoutMs,
                           std::size_t* received = nullptr);

// Upper bound of the drain of CloseGracefully: a peer that keeps sending after our shutdown
// (an endless stream) does not hold the caller longer than this.
inline constexpr int kCloseDrainLimitMs = 1000;

// Shuts the socket down both ways, reads and discards what the peer still sends until it
// closes, an error occurs or `drainLimitMs` passed, then closes. The socket is empty after.
void CloseGracefully(Socket& socket, int drainLimitMs = kCloseDrainLimitMs);

}  // namespace qv::net
