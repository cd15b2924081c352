// Accepts the browser connections on the loopback address and gives each to an HttpSession.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <memory>

#include "mirado/host/beast.h"
#include "mirado/host/shared_state.h"

namespace qv::host {

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // Binds and listens; `error` is set (and nothing listens) on failure.
  Listener(net::io_context& ioc, tcp::endpoint endpoint, std::shared_ptr<SharedState> state, error_code& error);
  // The port listened on (the free one taken for port 0).
  int port() const;
  void Run();
  void Stop();

 private:
  void DoAccept();
  void OnAccept(error_code ec, tcp::socket socket);

  net::io_context& ioc_;
  tcp::acceptor acceptor_;
  net::steady_timer retry_;
  std::shared_ptr<SharedState> state_;
};

}  // namespace qv::host
