/*
 * Accepts TCP connections in a loop, gives each one its own strand and starts an HttpSession on
 * it. An accept error other than cancellation is retried after 100 ms through retry_. Stop closes
 * the acceptor on its executor, which ends the loop. The constructor reports the first setup step
 * that fails through `error`.
 */
#include "mirado/host/listener.h"

#include "mirado/host/http_session.h"

namespace qv::host {

Listener::Listener(net::io_context& ioc, tcp::endpoint endpoint, std::shared_ptr<SharedState> state,
                   error_code& error)
    : ioc_(ioc), acceptor_(ioc), retry_(ioc), state_(std::move(state)) {
  acceptor_.open(endpoint.protocol(), error);
  if (!error) acceptor_.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(net::socket_base::max_listen_connections, error);
}

// If local_endpoint fails, ec is set and a default endpoint with port 0 is returned.
int Listener::port() const {
  error_code ec;
  return acceptor_.local_endpoint(ec).port();
}

void Listener::Run() { DoAccept(); }

void Listener::Stop() {
  // The close is posted so that it runs on the acceptor's executor rather than alongside a running
  // handler.
  net::post(acceptor_.get_executor(), [self = shared_from_this()] {
    error_code ec;
    self->acceptor_.close(ec);
    self->retry_.cancel();
  });
}

void Listener::DoAccept() {
  acceptor_.async_accept(net::make_strand(ioc_), beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
}

void Listener::OnAccept(error_code ec, tcp::socket socket) {
  // After Stop, the pending accept completes aborted or finds the acceptor closed, and returning
  // without DoAccept ends the loop.
  if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
  if (ec) {
    // Out of file descriptors or the like: try again a little later instead of spinning.
    retry_.expires_after(std::chrono::milliseconds(100));
    retry_.async_wait([self = shared_from_this()](error_code e) {
      if (!e) self->DoAccept();
    });
    return;
  }
  // A failure to set no_delay is ignored, and the session runs anyway.
  socket.set_option(tcp::no_delay(true), ec);
  std::make_shared<HttpSession>(std::move(socket), state_)->Run();
  DoAccept();
}

}  // namespace qv::host
