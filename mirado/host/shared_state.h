// What every connection of the control host shares: its options, the origins it lets create a
// control, and the thread that tears down the controls of closed pages (their stop sequence
// waits for the session's threads, which must never hold up the network thread).
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/platform/event_queue.h"

namespace qv::host {

class ControlLink;
class WebsocketSession;

struct HostOptions {
  std::string bind = "127.0.0.1";
  int port = 8090;                          // 0: any free port
  std::vector<std::string> allowedOrigins;  // besides the host's own
  std::filesystem::path webRoot;            // ovalink.js, styles, icons, the demo page
};

class SharedState {
 public:
  explicit SharedState(HostOptions options);
  ~SharedState();  // Join()

  const HostOptions& options() const { return options_; }
  // The port actually listened on; the host's own origins use it. Set once before serving.
  void SetPort(int port) { port_ = port; }
  int port() const { return port_; }

  // True for the host's own origins (http://127.0.0.1:PORT, http://localhost:PORT) and each
  // allowed one; compared without regard to case and to a trailing slash. An empty origin
  // (no browser sent it) is refused. Any thread.
  bool OriginAllowed(std::string_view origin) const;

  // Takes a closed page's control and destroys it on the teardown thread. Any thread.
  void Retire(std::shared_ptr<ControlLink> link);
  // Destroys every retired control and ends the teardown thread. Idempotent.
  void Join();

  // The open WebSockets, so that the host's exit can end them while the network loop is stopped.
  void Register(std::weak_ptr<WebsocketSession> session);
  // Ends every open WebSocket's control (see WebsocketSession::End). Call only when the
  // network loop has stopped.
  void EndSessions();

  std::atomic<int> liveSessions{0};

 private:
  void RunTeardown();

  HostOptions options_;
  std::atomic<int> port_{0};
  Logger log_{"host"};
  std::mutex sessionsMutex_;
  std::vector<std::weak_ptr<WebsocketSession>> sessions_;
  platform::EventQueue<std::shared_ptr<ControlLink>> retired_;
  std::jthread teardown_;
};

}  // namespace qv::host
