// The small blocking HTTP/1.1 client under every exchange with a video server: one GET over a
// fresh connection, with an optional Basic authorisation line, the reply read by its
// "Content-Length:" and the connection closed. No HTTP library: the bytes on the wire are
// exactly the ones below, whatever server is on the other side.
//
// All functions block the calling thread (the stream thread, the user-interface thread) and
// keep no shared state.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "mirado/net/net_ui.h"
#include "mirado/net/socket.h"

namespace qv::net {

// Result codes of the request layer and the stream parser.
inline constexpr int kErrConnect = -1;       // not opened, not sent, or authorisation too long
inline constexpr int kErrReceive = -2;       // failed or broke while receiving
inline constexpr int kErrFraming = -3;       // stream framing not recognised
inline constexpr int kErrTooLarge = -5;      // reply larger than the caller's buffer
inline constexpr int kErrNoBuffer = -6;      // no reply buffer given
inline constexpr int kErrUnauthorized = -10; // the server sent a page saying "Unauthorized"
inline constexpr int kErrNoStream = -11;     // an answer without stream boundary or "Unauthorized"

// Every CGI request carries QvCgiVer=0x0001.
inline constexpr int kQvCgiVer = 1;

// Limits of the request fields: each text field is a fixed area with its terminating NUL.
inline constexpr std::size_t kHostMax = 19;
inline constexpr std::size_t kPathMax = 1023;
inline constexpr std::size_t kUserMax = 35;
inline constexpr std::size_t kPasswordMax = 35;
inline constexpr std::size_t kRequestMax = 1023;     // the whole request text
inline constexpr std::size_t kAuthorizationArea = 112;

// One request: where it goes and who asks.
struct RequestTarget {
  std::string host;  // dotted IPv4 text, never a name (ParseHostSpec resolves names)
  int port = 80;
  std::string path;  // with the query string
  std::string user;  // empty: no authorisation unless a password is given
  std::string password;
};

// Checks every field against its limit; error code -1 names the field that does not fit.
Result<void> CheckTarget(const RequestTarget& target);

// "<name>: Basic <base64(user:password)>\r\n", or error -1 (nothing formed) when the line would
// not fit the 112-byte area (strlen(name) + encoded length + 11 > 112).
Result<std::string> BuildBasicAuthorization(std::string_view name, std::string_view user,
                                            std::string_view password);

// The request text: "GET <path> HTTP/1.1\r\nHost: <host>\r\nConnection: Keep-Alive\r\n"
// followed by the authorisation line when user or password is set, then the empty line.
// Error -1 when a field or the whole text (at most 1,023 characters) does not fit.
Result<std::string> FormatRequest(const RequestTarget& target);

// Options of a query: time-out of each wait and a wake descriptor (see socket.h).
struct QueryOptions {
  int timeoutMs = kNetTimeoutMs;
  int wakeFd = -1;
};

// Connects (10 s) and sends the GET; the caller owns the returned socket and reads the reply.
// Error code -1 (the message says why); nothing is sent when the request does not fit.
Result<Socket> SendRequest(const RequestTarget& target, const QueryOptions& options = {});

// One CGI request: stores the reply (status line, headers and, after them, exactly
// "Content-Length:" bytes of body) in `buffer`, not NUL-terminated. Returns the number of bytes
// stored, or -2 (not connected, not sent or broke), -5 (header plus body exceed the buffer; the
// body is not read), -6 (empty buffer). A reply with "Content-Length: 0" is complete with its
// header. Thread: any.
int CgiQuery(const RequestTarget& target, std::span<char> buffer, const QueryOptions& options = {});
int CgiQuery(std::string_view path, std::string_view host, int port, std::string_view user,
             std::string_view password, std::span<char> buffer);

// The status of a stored reply: the three characters at offset 9 as a decimal number; 0 when
// the reply is shorter or they are not digits.
int ReplyStatus(std::string_view reply);

// Where the session's pages come from: its server address (the text FindServerAddress gave,
// [user[:password]@]host[:port]) and its current login.
struct PageServer {
  std::string address;
  std::string user;
  std::string password;
};

// The reply of an ASP page: the status, 400 when the page could not be had, and the number of
// bytes stored in the caller's buffer.
struct PageReply {
  int status = 400;
  std::size_t length = 0;
};

// One ASP page from the session's server. An empty address shows "Error: There is no ip
// address !!!", one that does not parse "Error: While parsing URL !!!"; both give 400. The reply
// ends with the server's close, with the body announced by "Content-Length:", or when the buffer
// is full (status 400: the page was longer than expected). Thread: the user-interface thread.
PageReply PageQuery(const PageServer& server, std::string_view path, std::span<char> buffer,
                    NetUi& ui, const QueryOptions& options = {});

}  // namespace qv::net
