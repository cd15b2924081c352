// The listening side of a simulated peer: accepts TCP connections on an IPv4 address and
// serves each on a thread of its own with the given handler, until stopped. Shared by the
// simulated recording server and relay.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "common/platform/unique_fd.h"
#include "common/result.h"

namespace qvsim {

class TcpService {
 public:
  // Serves one connection; returns when done. The service closes the socket afterwards.
  using Handler = std::function<void(int fd)>;

  // Listens on `bind`:`port` (0: any free port) and starts accepting.
  static qv::Result<std::unique_ptr<TcpService>> Start(const std::string& bind, uint16_t port, Handler handler);
  ~TcpService();  // Stop()
  TcpService(const TcpService&) = delete;
  TcpService& operator=(const TcpService&) = delete;

  uint16_t port() const { return port_; }
  // Stops accepting, shuts every open connection down and waits for their handlers. Idempotent.
  void Stop();

 private:
  explicit TcpService(Handler handler) : handler_(std::move(handler)) {}
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  uint16_t port_ = 0;
  qv::platform::UniqueFd listen_;
  qv::platform::UniqueFd wake_;  // eventfd that ends the accept loop
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable idle_;  // signalled when the last connection ends
  std::set<int> clients_;
  std::thread acceptor_;
};

// Blocking whole reads and writes on a connected socket; false when the peer closed or failed.
bool ReadAll(int fd, std::span<uint8_t> bytes);
bool WriteAll(int fd, std::span<const uint8_t> bytes);

}  // namespace qvsim
