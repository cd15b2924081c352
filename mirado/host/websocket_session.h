// One page's WebSocket: reads the page's messages (size-limited, validated) into its
// ControlLink and writes what the control sends, one write in flight. Pending output is bounded:
// messages that must arrive queue in order (a page that stops reading them is disconnected),
// the state and each camera's picture keep only the newest one not yet written. A picture's
// frame buffer goes back to the session's pool as soon as its message is written, replaced or
// dropped with the connection, not when the last owner of this object lets go.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "mirado/host/beast.h"
#include "mirado/host/outbox.h"
#include "mirado/host/shared_state.h"

namespace qv::host {

class ControlLink;

class WebsocketSession final : public Outbox, public std::enable_shared_from_this<WebsocketSession> {
 public:
  WebsocketSession(tcp::socket&& socket, std::shared_ptr<SharedState> state);
  ~WebsocketSession() override;

  // Accepts the upgrade request and starts reading. Network thread.
  void Run(http::request<http::string_body> request);

  // Outbox: any thread; the work is posted to the socket's executor.
  void SendText(std::string text) override;
  void SendState(std::string text) override;
  void SendPicture(int camera, std::shared_ptr<PictureFrame> picture) override;
  void Close() override;
  void Dispatch(std::function<void()> work, std::chrono::milliseconds delay) override;

  // Hands the control to the teardown thread. The network thread, or any thread once the
  // network loop has stopped (the host's exit).
  void End();

 private:
  void OnAccept(error_code ec);
  void DoRead();
  void OnRead(error_code ec, std::size_t bytes);
  void DoWrite();
  void OnWrite(error_code ec, std::size_t bytes);
  // Drops every message not yet written; their frame buffers go back to the pool.
  void DropPending();

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::shared_ptr<SharedState> state_;
  std::shared_ptr<ControlLink> link_;
  // Output, touched only on the socket's executor.
  std::deque<std::string> texts_;
  std::optional<std::string> pendingState_;
  std::array<std::shared_ptr<PictureFrame>, 6> pictures_;
  std::size_t nextCamera_ = 0;
  std::string writingText_;
  std::shared_ptr<PictureFrame> writingPicture_;
  bool writing_ = false;
  bool closing_ = false;
  int badMessages_ = 0;
};

}  // namespace qv::host
