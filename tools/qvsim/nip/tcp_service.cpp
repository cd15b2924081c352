/*
 * Runs a TCP listener whose accept thread hands each new connection to a detached thread running
 * the handler, and provides loops that send or receive an exact number of bytes. Start binds and
 * listens before it launches the accept thread, so AcceptLoop only ever polls a listening socket.
 * The accept thread and the connection threads share clients_ under mutex_. Stop wakes the accept
 * loop through the eventfd, joins it, shuts down each recorded socket and then waits on idle_
 * until Serve has removed and closed every one.
 */
#include "tools/qvsim/nip/tcp_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvsim {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
    // which would end the process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::span<uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::recv(fd, bytes.data() + done, bytes.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    // recv returning 0 means the peer closed in order, so a message cut short also yields false;
    // the bytes already read stay in the span.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

qv::Result<std::unique_ptr<TcpService>> TcpService::Start(const std::string& bind, uint16_t port, Handler handler) {
  std::unique_ptr<TcpService> s(new TcpService(std::move(handler)));
  s->listen_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int one = 1;
  ::setsockopt(s->listen_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, bind.c_str(), &sa.sin_addr) != 1)
    return qv::MakeError(-1, "bind address \"" + bind + "\" is not an IPv4 address");
  socklen_t len = sizeof sa;
  if (::bind(s->listen_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(s->listen_.get(), 16) != 0 ||
      ::getsockname(s->listen_.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return qv::MakeError(-1, "cannot listen on " + bind + ":" + std::to_string(port) + ": " + std::strerror(errno));
  // With port 0 the kernel picks a free port, and getsockname reports it; that is why the call
  // comes after bind.
  s->port_ = ntohs(sa.sin_port);
  s->wake_.Reset(::eventfd(0, EFD_CLOEXEC));
  // The thread holds a raw pointer to the service; Stop, called by the destructor, joins it before
  // any member goes away.
  s->acceptor_ = std::thread([p = s.get()] { p->AcceptLoop(); });
  return s;
}

TcpService::~TcpService() { Stop(); }

void TcpService::Stop() {
  // exchange lets only the first caller do the shutdown; later calls return at once, even while
  // the first is still waiting.
  if (stopping_.exchange(true)) return;
  const uint64_t one = 1;
  if (::write(wake_.get(), &one, sizeof one) < 0) {
    // The accept loop also checks the flag each time it wakes.
  }
  if (acceptor_.joinable()) acceptor_.join();
  listen_.Reset();  // from now on a connect is refused, not left waiting in the backlog
  std::unique_lock lock(mutex_);
  for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
  // Serve erases each fd under the same mutex and notifies once the set is empty; the predicate
  // also returns at once when no connection is open.
  idle_.wait(lock, [this] { return clients_.empty(); });
}

void TcpService::AcceptLoop() {
  for (;;) {
    pollfd p[2] = {{listen_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    // The flag is checked even after poll failed with EINTR, so a stop is not missed.
    if (stopping_ || (p[1].revents & POLLIN)) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // The fd is registered under the lock before its thread starts, so Serve's erase can never
    // come before the insert.
    clients_.insert(fd);
    std::thread([this, fd] { Serve(fd); }).detach();
  }
}

void TcpService::Serve(int fd) {
  handler_(fd);
  std::lock_guard lock(mutex_);
  // Erasing and closing under the lock keeps Stop from calling shutdown on a number that is
  // already closed and possibly reused.
  clients_.erase(fd);
  ::close(fd);
  if (clients_.empty()) idle_.notify_all();
}

}  // namespace qvsim
