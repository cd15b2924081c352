// A simulated QLNK relay: checks the login digest (user "rvs", the player's built-in
// password) and answers lookups of device ids from a fixed map; an unknown device id gets
// status -3, a request before a good login status -1.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "tools/qvsim/nip/tcp_service.h"

namespace qvsim {

struct RelayTarget {
  uint32_t address = 0;  // IPv4, host order
  uint16_t port = 0;
};

struct RelayOptions {
  std::string bind = "127.0.0.1";
  uint16_t port = 6001;  // 0: any free port
  std::map<std::array<uint8_t, 6>, RelayTarget> devices;
};

// Adds "DEVICEID=HOST:PORT" (12 hex digits; a dotted address or a name) to `options`.
// Error -1 saying what is wrong.
qv::Result<void> AddRelayMapping(RelayOptions& options, std::string_view mapping);

class RelayServer {
 public:
  static qv::Result<std::unique_ptr<RelayServer>> Start(RelayOptions options);
  ~RelayServer() { Stop(); }
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  uint16_t port() const { return service_->port(); }
  void Stop() {
    if (service_) service_->Stop();
  }

 private:
  explicit RelayServer(RelayOptions options) : options_(std::move(options)) {}
  void Serve(int fd);
  // Answers one message; false ends the connection.
  bool Answer(int fd, uint16_t type, std::span<const uint8_t> body, bool& loggedIn);
  bool AnswerLookup(int fd, std::span<const uint8_t> body);

  RelayOptions options_;
  std::unique_ptr<TcpService> service_;
};

// `qvsim relay`: the command line around RelayServer; runs until SIGINT or SIGTERM.
int RunRelay(int argc, char** argv);

}  // namespace qvsim
