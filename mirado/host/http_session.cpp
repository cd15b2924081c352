/*
 * Serves one TCP connection's HTTP requests in a read, answer and write loop. DoRead arms a fresh
 * size-limited parser and a 30-second deadline. OnRead either hands a WebSocket upgrade to a
 * WebsocketSession or builds a reply through Answer or Preflight. Send and OnWrite write that
 * reply and return to DoRead unless it calls for closing. Every pending operation holds the
 * session alive through shared_from_this.
 */
#include "mirado/host/http_session.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "mirado/host/static_files.h"
#include "mirado/host/websocket_session.h"

namespace qv::host {
namespace {

// A header over 8192 bytes fails the read, and OnRead then drops the connection without an answer.
constexpr std::uint32_t kHeaderLimit = 8 * 1024;
constexpr std::uint64_t kBodyLimit = 4 * 1024;        // a GET has no body worth reading
// Files over 8388608 bytes are answered as not found instead of being read into memory.
constexpr std::uintmax_t kFileLimit = 8 * 1024 * 1024;  // nothing the page loads is bigger

// The reply copies the request's HTTP version and keep-alive so that Send can tell whether to
// close, and prepare_payload sets Content-Length from the body, newline included.
http::response<http::string_body> TextResponse(const http::request<http::string_body>& request, http::status status,
                                               std::string text) {
  http::response<http::string_body> res{status, request.version()};
  res.set(http::field::server, "mirado-host");
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.keep_alive(request.keep_alive());
  res.body() = std::move(text) + "\n";
  res.prepare_payload();
  return res;
}

}  // namespace

HttpSession::HttpSession(tcp::socket&& socket, std::shared_ptr<SharedState> state)
    : stream_(std::move(socket)), state_(std::move(state)) {}

void HttpSession::Run() {
  // The listener gives each socket its own strand, so posting the first read to the stream's
  // executor keeps all of this session's handlers from running concurrently.
  net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::DoRead, shared_from_this()));
}

void HttpSession::DoRead() {
  // Each request gets a new parser so no state or limit carries over, while buffer_ keeps any
  // bytes already read beyond the previous request.
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(kBodyLimit);
  // A client that sends nothing for 30 seconds gets a timeout error, which OnRead treats like a
  // closed connection.
  stream_.expires_after(std::chrono::seconds(30));
  http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
}

void HttpSession::OnRead(error_code ec, std::size_t) {
  // The client closed its side cleanly, so only our sending side is shut down and no further read
  // is started.
  if (ec == http::error::end_of_stream) {
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    return;
  }
  if (ec) return;  // closed, timed out or over a limit: nothing more to say
  const auto& request = parser_->get();
  if (websocket::is_upgrade(request)) {
    const std::string origin(request[http::field::origin]);
    // Only /control may upgrade; any other target gets a 404 and the connection goes on through
    // OnWrite.
    if (request.target() != "/control") return Send(TextResponse(request, http::status::not_found, "no such endpoint"));
    if (!state_->OriginAllowed(origin)) {
      // When the browser sent no Origin header, the hint shows the placeholder ORIGIN instead of
      // an empty value.
      Send(TextResponse(request, http::status::forbidden,
                        "origin not allowed: " + origin + " (start mirado-host with --allow-origin " +
                            (origin.empty() ? std::string("ORIGIN") : origin) + ")"));
      return;
    }
    // The WebSocket sets its own timeouts, so the HTTP deadline is removed before the socket
    // leaves this stream. The parsed upgrade request goes along for the handshake, and this
    // session starts nothing further.
    stream_.expires_never();
    std::make_shared<WebsocketSession>(stream_.release_socket(), state_)->Run(parser_->release());
    return;
  }
  Send(Answer(request));
}

http::response<http::string_body> HttpSession::Answer(const http::request<http::string_body>& request) const {
  if (request.method() == http::verb::options) return Preflight(request);
  if (request.method() != http::verb::get && request.method() != http::verb::head)
    return TextResponse(request, http::status::method_not_allowed, "only GET and HEAD");
  const auto target = request.target();
  // The request target is converted from Beast's string view to a std::string_view for the lookup.
  const auto file = FindStaticFile(state_->options().webRoot, std::string_view(target.data(), target.size()));
  std::error_code fec;
  // A missing file, a size that cannot be read, or a size over the limit all give the same 404.
  if (!file || std::filesystem::file_size(file->path, fec) > kFileLimit || fec)
    return TextResponse(request, http::status::not_found, "not found");
  std::ifstream in(file->path, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  http::response<http::string_body> res{http::status::ok, request.version()};
  res.set(http::field::server, "mirado-host");
  res.set(http::field::content_type, file->contentType);
  res.set(http::field::cache_control, "no-cache");
  res.set("X-Content-Type-Options", "nosniff");
  res.keep_alive(request.keep_alive());
  // HEAD gets the headers only, so the file is read but its text is not placed in the body.
  if (request.method() == http::verb::get) res.body() = std::move(body).str();
  res.prepare_payload();
  // prepare_payload would report 0 for the empty HEAD body, so the length is overwritten with the
  // file's size. For example, a 1200-byte file gives Content-Length: 1200.
  if (request.method() == http::verb::head) res.content_length(body.str().size());
  return res;
}

// A browser asks before a page from a private or public address may load the host's files or
// open its WebSocket on this machine's loopback address: allowed origins are told yes.
http::response<http::string_body> HttpSession::Preflight(const http::request<http::string_body>& request) const {
  const std::string origin(request[http::field::origin]);
  if (!state_->OriginAllowed(origin))
    return TextResponse(request, http::status::forbidden, "origin not allowed: " + origin);
  http::response<http::string_body> res{http::status::no_content, request.version()};
  res.set(http::field::server, "mirado-host");
  // The allowed origin is echoed back instead of "*", which is why Vary: Origin follows, so that
  // caches keep replies apart per origin.
  res.set(http::field::access_control_allow_origin, origin);
  res.set(http::field::access_control_allow_methods, "GET, HEAD");
  res.set("Access-Control-Allow-Private-Network", "true");
  res.set(http::field::vary, "Origin");
  res.keep_alive(request.keep_alive());
  res.prepare_payload();
  return res;
}

void HttpSession::Send(http::response<http::string_body> response) {
  // async_write needs the response to outlive this call, so it is kept in a member that OnWrite
  // resets.
  response_ = std::make_shared<http::response<http::string_body>>(std::move(response));
  // need_eof is read now because response_ is released before OnWrite runs. It is true when the
  // reply is not keep-alive.
  const bool close = response_->need_eof();
  http::async_write(stream_, *response_,
                    beast::bind_front_handler(&HttpSession::OnWrite, shared_from_this(), close));
}

void HttpSession::OnWrite(bool close, error_code ec, std::size_t) {
  response_.reset();
  if (ec) return;
  // A reply that needs end of file is followed by a half-close, and otherwise the next request is
  // read.
  if (close) {
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    return;
  }
  DoRead();
}

}  // namespace qv::host
