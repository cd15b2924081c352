// How the device commands reach a video server: one GET per request through a transport (the
// real one over mirado/net, or a scripted one in tests), with the server's address, the module
// number, the server generation and the login they are sent with. Every failure the user must
// hear of goes to the UiSink as a message box with the fixed texts of device_messages.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/ui_sink.h"

namespace qv::device {

// The caption of the device commands' message boxes.
inline constexpr std::string_view kCaption = "Mirado";

// Servers whose CGI (kernel) version is this or higher answer the "/asp-get/" pages.
inline constexpr uint32_t kNewerCgiVersion = 0x300;

struct Credentials {
  std::string user;
  std::string password;
  bool operator==(const Credentials&) const = default;
};

// One reply: the status of its status line and the bytes after its header.
struct HttpReply {
  int status = 0;
  std::string body;
};

// Splits a raw reply ("HTTP/1.1 200 OK\r\n...\r\n\r\nbody"): the three digits after the first
// blank are the status (0 when they are not digits); the body is what follows the empty line
// (all of it after the status line when there is none). Pure function over outside input.
HttpReply ParseHttpReply(std::string_view raw);

// The number after `key` (which ends with '='): decimal, or hexadecimal after "0x"/"0X".
// nullopt when the key is missing or no digit follows. Pure function.
std::optional<int64_t> ReplyNumber(std::string_view body, std::string_view key);

class DeviceTransport {
 public:
  virtual ~DeviceTransport() = default;
  // One GET of `path` (with its query) sent with `login`. nullopt when no reply came (no
  // address, not connected, broke); address problems are shown to the user by the transport.
  // Blocks the calling thread for the request's duration. Thread-safe.
  virtual std::optional<HttpReply> Get(std::string_view path, const Credentials& login) = 0;
};

// The real transport: requests to `address` ([user[:password]@]host[:port]) through the request
// layer of mirado/net. An empty address shows "Error: There is no ip address !!!", one that does
// not parse "Error: While parsing URL !!!"; both give nullopt. A login inside the address wins
// over the one passed to Get. `ui` outlives the transport.
class NetTransport final : public DeviceTransport {
 public:
  NetTransport(std::string address, platform::UiSink& ui, int timeoutMs = 10000);
  std::optional<HttpReply> Get(std::string_view path, const Credentials& login) override;

 private:
  std::string address_;
  platform::UiSink& ui_;
  int timeoutMs_;
};

// What every device command needs to know of its server. `transport` and `ui` outlive it.
struct DeviceServer {
  DeviceTransport* transport = nullptr;
  platform::UiSink* ui = nullptr;
  int moduleNumber = 0;        // `ServerID`, sent as ServerId and QvModId
  uint32_t cgiVersion = 0;     // the server information's kernel version
  int outputCount = 0;         // "MaxDoNo" of the system information
  Credentials login;           // the session's login; root after a root login

  bool newer() const { return cgiVersion >= kNewerCgiVersion; }
  // Shows `text` (warning icon). UI or worker thread.
  void Show(std::string_view text) const;
  // The reply of `path` with this server's login.
  std::optional<HttpReply> Get(std::string_view path) const { return transport->Get(path, login); }
};

}  // namespace qv::device
