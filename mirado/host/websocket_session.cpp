#include "mirado/host/websocket_session.h"

#include "mirado/host/browser_message.h"
#include "mirado/host/control_link.h"
#include "mirado/host/host_json.h"

namespace qv::host {
namespace {

// Messages that must arrive, waiting for a page that does not read them: beyond this the page
// is taken as gone.
constexpr std::size_t kMaxQueuedTexts = 512;
// Refused messages a page may send before it is disconnected.
constexpr int kMaxBadMessages = 32;

Logger& Log() {
  static Logger log("host");
  return log;
}

}  // namespace

WebsocketSession::WebsocketSession(tcp::socket&& socket, std::shared_ptr<SharedState> state)
    : ws_(std::move(socket)), state_(std::move(state)) {
  ++state_->liveSessions;
}

WebsocketSession::~WebsocketSession() {
  --state_->liveSessions;
  End();
}

void WebsocketSession::Run(http::request<http::string_body> request) {
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& res) { res.set(http::field::server, "mirado-host"); }));
  ws_.read_message_max(kMaxMessageBytes);
  // A picture goes out as one frame in one gathered write: split into write-buffer-sized
  // fragments it costs a write and a completion per 4 KiB, and the page a reassembly.
  ws_.auto_fragment(false);
  ws_.async_accept(request, beast::bind_front_handler(&WebsocketSession::OnAccept, shared_from_this()));
}

void WebsocketSession::OnAccept(error_code ec) {
  if (ec) return Log().Warning("WebSocket refused: " + ec.message());
  link_ = std::make_shared<ControlLink>(shared_from_this());
  state_->Register(weak_from_this());
  DoRead();
}

void WebsocketSession::DoRead() {
  ws_.async_read(buffer_, beast::bind_front_handler(&WebsocketSession::OnRead, shared_from_this()));
}

void WebsocketSession::OnRead(error_code ec, std::size_t) {
  if (ec) {
    if (ec == websocket::error::message_too_big) Log().Warning("a page sent a message over the size limit");
    closing_ = true;  // a write under way ends on its own and releases its picture
    DropPending();
    return End();
  }
  const std::string text = beast::buffers_to_string(buffer_.data());
  buffer_.consume(buffer_.size());
  std::string error;
  std::optional<BrowserMessage> message;
  if (ws_.got_text()) message = ParseBrowserMessage(text, error);
  else error = "binary messages are not accepted";
  if (message) {
    link_->Handle(std::move(*message));
  } else {
    SendText(ErrorJson(error));
    if (++badMessages_ > kMaxBadMessages) {
      Log().Warning("a page sent too many invalid messages: disconnected");
      return Close();
    }
  }
  DoRead();
}

// The page is gone (or is being sent away): its control goes to the teardown thread.
void WebsocketSession::End() {
  if (link_) state_->Retire(std::move(link_));
  link_.reset();
}

void WebsocketSession::SendText(std::string text) {
  net::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
    if (self->closing_) return;
    if (self->texts_.size() >= kMaxQueuedTexts) {
      Log().Warning("a page stopped reading its messages: disconnected");
      return self->Close();
    }
    self->texts_.push_back(std::move(text));
    self->DoWrite();
  });
}

void WebsocketSession::SendState(std::string text) {
  net::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
    if (self->closing_) return;
    self->pendingState_ = std::move(text);
    self->DoWrite();
  });
}

void WebsocketSession::SendPicture(int camera, std::shared_ptr<PictureFrame> picture) {
  if (camera < 1 || camera > 6) return picture->picture.Release();
  net::post(ws_.get_executor(), [self = shared_from_this(), camera, picture = std::move(picture)]() mutable {
    if (self->closing_) return picture->picture.Release();
    auto& slot = self->pictures_[static_cast<std::size_t>(camera - 1)];
    if (slot) slot->picture.Release();  // newest wins
    slot = std::move(picture);
    self->DoWrite();
  });
}

void WebsocketSession::Close() {
  net::post(ws_.get_executor(), [self = shared_from_this()] {
    if (self->closing_) return;
    self->closing_ = true;
    self->DropPending();
    if (self->writing_) return;  // OnWrite closes
    self->ws_.async_close(websocket::close_code::normal, [self](error_code) { self->End(); });
  });
}

void WebsocketSession::Dispatch(std::function<void()> work, std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return net::post(ws_.get_executor(), std::move(work));
  auto timer = std::make_shared<net::steady_timer>(ws_.get_executor(), delay);
  timer->async_wait([timer, work = std::move(work)](error_code) { work(); });
}

// Order: messages that must arrive, then the newest state, then the cameras' pictures in turn.
void WebsocketSession::DoWrite() {
  if (writing_ || closing_) return;
  if (!texts_.empty()) {
    writingText_ = std::move(texts_.front());
    texts_.pop_front();
  } else if (pendingState_) {
    writingText_ = std::move(*pendingState_);
    pendingState_.reset();
  } else {
    for (std::size_t k = 0; k < pictures_.size() && !writingPicture_; ++k) {
      const std::size_t camera = (nextCamera_ + k) % pictures_.size();
      if (pictures_[camera]) {
        writingPicture_ = std::move(pictures_[camera]);
        nextCamera_ = camera + 1;
      }
    }
    if (!writingPicture_) return;
  }
  writing_ = true;
  const bool text = !writingPicture_;
  ws_.text(text);
  auto handler = beast::bind_front_handler(&WebsocketSession::OnWrite, shared_from_this());
  if (text) ws_.async_write(net::buffer(writingText_), std::move(handler));
  else {
    const auto& picture = writingPicture_->picture;
    ws_.async_write(std::array<net::const_buffer, 3>{net::buffer(writingPicture_->head),
                                                     net::buffer(picture.head().data(), picture.head().size()),
                                                     net::buffer(picture.body().data(), picture.body().size())},
                    std::move(handler));
  }
}

void WebsocketSession::DropPending() {
  texts_.clear();
  pendingState_.reset();
  for (auto& picture : pictures_) {
    if (picture) picture->picture.Release();
    picture.reset();
  }
}

void WebsocketSession::OnWrite(error_code ec, std::size_t) {
  writing_ = false;
  writingText_.clear();
  if (writingPicture_) writingPicture_->picture.Release();
  writingPicture_.reset();
  if (ec) {
    // The page is gone: nothing more goes out, so nothing waits for it.
    closing_ = true;
    DropPending();
    return End();
  }
  if (closing_) {
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) { self->End(); });
    return;
  }
  DoWrite();
}

}  // namespace qv::host
