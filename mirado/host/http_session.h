// One browser connection before (or instead of) a WebSocket: serves the browser side's files and
// hands an upgrade to "/control" from an allowed origin to a WebsocketSession. Requests are
// size-limited; only GET and HEAD are answered.
#pragma once

#include <memory>
#include <optional>

#include "mirado/host/beast.h"
#include "mirado/host/shared_state.h"

namespace qv::host {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, std::shared_ptr<SharedState> state);
  void Run();

 private:
  void DoRead();
  void OnRead(error_code ec, std::size_t bytes);
  void Send(http::response<http::string_body> response);
  void OnWrite(bool close, error_code ec, std::size_t bytes);
  http::response<http::string_body> Answer(const http::request<http::string_body>& request) const;
  http::response<http::string_body> Preflight(const http::request<http::string_body>& request) const;

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::shared_ptr<SharedState> state_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<http::response<http::string_body>> response_;
};

}  // namespace qv::host
