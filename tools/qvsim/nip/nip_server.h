// A simulated recording server: answers login, configuration, search, continued search and
// record requests of the recording-server protocol from a NipStore, one thread per
// connection, with faults on request.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "tools/qvsim/nip/nip_store.h"
#include "tools/qvsim/nip/tcp_service.h"

namespace qvsim {

enum class NipFault {
  RefuseLogin,   // every login gets status 0
  CloseMidReply, // half of each configuration, search and record reply, then close
  Oversized,     // configuration and search replies longer than a client accepts
  Count1024,     // an empty batch (count -1024) before every search batch
  Stall,         // read requests, answer nothing
};

// "refuse-login", "close-mid-reply", "oversized", "count-1024", "stall".
std::optional<NipFault> ParseNipFault(std::string_view name);

struct NipOptions {
  std::string bind = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port
  std::string user;   // empty: every login is accepted
  std::string password;
  uint16_t version = 3;  // protocol version major sent in replies (2 or 3), minor 0
  std::set<NipFault> faults;
};

class NipServer {
 public:
  // Listens and starts serving `store`, one thread per connection.
  static qv::Result<std::unique_ptr<NipServer>> Start(NipStore store, NipOptions options);
  ~NipServer() { Stop(); }
  NipServer(const NipServer&) = delete;
  NipServer& operator=(const NipServer&) = delete;

  uint16_t port() const { return service_->port(); }
  // Stops accepting, ends every connection and waits for them. Idempotent.
  void Stop() {
    if (service_) service_->Stop();
  }

 private:
  NipServer(NipStore store, NipOptions options) : store_(std::move(store)), options_(std::move(options)) {}
  void Serve(int fd);
  bool Has(NipFault f) const { return options_.faults.count(f) != 0; }
  bool Answer(int fd, std::span<const uint8_t> message);
  bool SendReply(int fd, std::span<const uint8_t> reply);
  bool AnswerSearch(int fd, std::span<const uint8_t> message);
  bool AnswerRecord(int fd, std::span<const uint8_t> message, bool event);
  bool AnswerConfiguration(int fd);

  NipStore store_;
  NipOptions options_;
  std::unique_ptr<TcpService> service_;
};

// `qvsim nip`: the command line around NipServer; runs until SIGINT or SIGTERM.
int RunNip(int argc, char** argv);

}  // namespace qvsim
