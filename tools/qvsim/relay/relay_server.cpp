/*
 * Plays the relay's side of the protocol. Each connection reads length-prefixed messages; a login
 * is answered by checking its digest, and a lookup by finding the requested device id in the
 * configured map. Serve reads a head and its body in a loop and passes both to Answer, which keeps
 * the connection's login flag. AnswerLookup builds the reply record with AnswerBody and sends it
 * through SendHead. AddRelayMapping fills RelayOptions from command-line text, and Start then
 * hands those options, with Serve as the handler, to a TcpService.
 */
#include "tools/qvsim/relay/relay_server.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "common/byte_order.h"
#include "player/remote/relay_codec.h"
#include "player/remote/relay_lookup.h"
#include "player/remote/socket_connection.h"

namespace qvsim {
namespace np = qv::player;

namespace {

// The largest body Serve accepts; a head announcing more ends the connection before any buffer is
// sized.
constexpr std::size_t kMaxBody = 16384;

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts exactly 12 hex digits, two per byte with the high nibble first, so "0011223344AA" gives
// {0x00, 0x11, 0x22, 0x33, 0x44, 0xAA}; any other length or any non-hex character gives nullopt.
std::optional<std::array<uint8_t, 6>> DeviceIdOf(std::string_view text) {
  if (text.size() != 12) return std::nullopt;
  std::array<uint8_t, 6> id{};
  for (std::size_t i = 0; i < 6; ++i) {
    const int hi = Hex(text[2 * i]), lo = Hex(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    id[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return id;
}

bool SendHead(int fd, int16_t status, uint16_t type, std::span<const uint8_t> body = {}) {
  // The length in the head counts the head itself plus the body, so an empty body sends exactly
  // kRelayHeadSize.
  const auto head = np::EncodeRelayHead({static_cast<uint32_t>(np::kRelayHeadSize + body.size()), status, type});
  return WriteAll(fd, head) && WriteAll(fd, body);
}

// The answer record: all 13 items in slot order, so that the fields land where the client
// reads them; the unused ones are zero.
np::RelayRequestBody AnswerBody(const std::array<uint8_t, 6>& id, const RelayTarget& target) {
  np::RelayRequestBody body{102, 1, 0, 1, {{}}};
  for (const np::RelaySlot& slot : np::kRelaySlots) {
    np::RelayItem item{slot.code, std::vector<uint8_t>(slot.length, 0)};
    // Code 200 carries the device id, the same code AnswerLookup reads from the request; 203 and
    // 207 receive the target's address and port big-endian.
    if (slot.code == 200) std::copy(id.begin(), id.end(), item.value.begin());
    if (slot.code == 203) qv::StoreU32BE(item.value.data(), target.address);
    if (slot.code == 207) qv::StoreU16BE(item.value.data(), target.port);
    if (slot.code == 211) {
      const std::string_view text = "qvsim relay";
      std::copy(text.begin(), text.end(), item.value.begin());
    }
    body.records[0].push_back(std::move(item));
  }
  return body;
}

}  // namespace

qv::Result<void> AddRelayMapping(RelayOptions& options, std::string_view mapping) {
  const auto eq = mapping.find('=');
  const auto colon = mapping.rfind(':');
  if (eq == std::string_view::npos || colon == std::string_view::npos || colon < eq)
    return qv::MakeError(-1, "\"" + std::string(mapping) + "\" is not DEVICEID=HOST:PORT");
  const auto id = DeviceIdOf(mapping.substr(0, eq));
  if (!id) return qv::MakeError(-1, "device id \"" + std::string(mapping.substr(0, eq)) + "\" is not 12 hex digits");
  const auto address = np::ResolveIpv4(mapping.substr(eq + 1, colon - eq - 1));
  if (!address) return address.error();
  const std::string_view portText = mapping.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // from_chars must consume the whole text, so "70x" and "" both fail, as do 0 and anything above
  // 65535.
  if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535)
    return qv::MakeError(-1, "port \"" + std::string(portText) + "\" is not 1-65535");
  // A repeated device id replaces its earlier target.
  options.devices[*id] = RelayTarget{*address, static_cast<uint16_t>(port)};
  return {};
}

qv::Result<std::unique_ptr<RelayServer>> RelayServer::Start(RelayOptions options) {
  std::unique_ptr<RelayServer> s(new RelayServer(std::move(options)));
  // The lambda holds a raw pointer to the server; ~RelayServer runs Stop, which waits for every
  // handler, before options_ is destroyed.
  auto service = TcpService::Start(s->options_.bind, s->options_.port, [p = s.get()](int fd) { p->Serve(fd); });
  if (!service) return service.error();
  s->service_ = std::move(*service);
  return s;
}

void RelayServer::Serve(int fd) {
  bool loggedIn = false;
  std::vector<uint8_t> body;
  for (;;) {
    uint8_t headBytes[np::kRelayHeadSize];
    if (!ReadAll(fd, headBytes)) return;
    const auto head = np::DecodeRelayHead(headBytes);
    // totalLength is checked against the head size first, because the subtraction would otherwise
    // wrap; a bad head or an oversized body ends the connection without a reply.
    if (!head || head->totalLength < np::kRelayHeadSize || head->totalLength - np::kRelayHeadSize > kMaxBody) return;
    // The body buffer is reused across the messages of one connection.
    body.resize(head->totalLength - np::kRelayHeadSize);
    if (!ReadAll(fd, body) || !Answer(fd, head->type, body, loggedIn)) return;
  }
}

bool RelayServer::Answer(int fd, uint16_t type, std::span<const uint8_t> body, bool& loggedIn) {
  if (type == np::kRelayTypeLogin) {
    const auto login = np::DecodeRelayLoginBody(body);
    // Every login reassigns the flag, so a later failed login withdraws an earlier success.
    loggedIn = login && login->user == np::kRelayUser &&
               login->digest == np::RelayDigest(login->challenge, np::kRelayPassword);
    return SendHead(fd, loggedIn ? np::kRelayStatusOk : -1, np::kRelayTypeLogin);
  }
  // Any other message type ends the connection without a reply.
  if (type != np::kRelayTypeRequest) return false;
  if (!loggedIn) return SendHead(fd, -1, np::kRelayTypeRequest);
  return AnswerLookup(fd, body);
}

bool RelayServer::AnswerLookup(int fd, std::span<const uint8_t> body) {
  const auto request = np::DecodeRelayRequestBody(body);
  if (!request || request->records.empty()) return SendHead(fd, -1, np::kRelayTypeRequest);
  std::optional<std::array<uint8_t, 6>> id;
  // When several items carry code 200, the last one wins; values shorter than six bytes are
  // ignored.
  for (const np::RelayItem& item : request->records[0])
    if (item.code == 200 && item.value.size() >= 6) {
      id.emplace();
      std::copy_n(item.value.begin(), 6, id->begin());
    }
  // A request without an id gets the end iterator and so the same not-registered status as an
  // unknown id.
  const auto found = id ? options_.devices.find(*id) : options_.devices.end();
  if (found == options_.devices.end()) return SendHead(fd, np::relay_result::kNotRegistered, np::kRelayTypeRequest);
  const std::vector<uint8_t> answer = np::EncodeRelayItems(AnswerBody(*id, found->second));
  return SendHead(fd, np::kRelayStatusOk, np::kRelayTypeRequest, answer);
}

}  // namespace qvsim
