/*
 * Looks up a recording server's address, port and text through the QLNK relay for a 12-hex-digit
 * relay id. RelayLookup validates the query and builds the request list with PlayerRelayList. It
 * then splits and resolves the relay host, connects, and runs Login and then Request on that one
 * connection. The request is sent only after the login reply reports status 1. A failure comes
 * back as a relay_result code or as the relay's own status; 1 means `answer` was filled from the
 * reply's first record.
 */
#include "player/remote/relay_lookup.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>

#include "common/byte_order.h"
#include "common/log.h"

namespace qv::player {
namespace {

const Logger& Log() {
  static const Logger log("relay");
  return log;
}

// The id fills item 200's 6 hex pairs, so it must be exactly 12 hex digits, upper or lower case.
bool IsRelayId(std::string_view id) {
  if (id.size() != 12) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

uint32_t DrawChallenge() {
  // Seeded from the system clock; the loop redraws until the value is nonzero, since Login takes a
  // zero challenge as a request to draw one.
  std::mt19937 gen(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  uint32_t c = 0;
  while (c == 0) c = gen();
  return c;
}

// Reads a relay head; false when 16 bytes of a well-formed head did not arrive.
bool ReadHead(SocketConnection& conn, RelayHead& head, int limitMs) {
  uint8_t bytes[kRelayHeadSize];
  // Anything but exactly 16 bytes, such as a timeout or a closed socket, counts as failure.
  if (conn.ReceiveExact(bytes, limitMs) != static_cast<int>(kRelayHeadSize)) return false;
  const auto h = DecodeRelayHead(bytes);
  // A total length below 16 is refused here, so callers can subtract the head size without
  // wrapping.
  if (!h || h->totalLength < kRelayHeadSize) return false;
  head = *h;
  return true;
}

int Login(SocketConnection& conn, const RelayQuery& q, const TimeLimits& limits) {
  RelayLogin login;
  // A nonzero challenge from the query is used as given, which makes the digest repeatable.
  login.challenge = q.challenge != 0 ? q.challenge : DrawChallenge();
  login.user = std::string(kRelayUser);
  login.digest = RelayDigest(login.challenge, q.password);
  std::string trace;
  char part[32];
  // The challenge and each digest byte go to the debug log in hex.
  std::snprintf(part, sizeof part, "\nMD5:Chalige=[%08x]:", login.challenge);
  trace = part;
  for (uint8_t b : login.digest) {
    std::snprintf(part, sizeof part, "%02x:", b);
    trace += part;
  }
  Log().Debug(trace);
  const auto body = EncodeRelayLoginBody(login);
  // Only a user name longer than 16 characters fails here.
  if (!body) return relay_result::kInvalid;
  const auto head = EncodeRelayHead({kRelayHeadSize + kRelayLoginBodySize, 0, kRelayTypeLogin});
  if (conn.Send(head, limits.ioMs) != static_cast<int>(head.size()) ||
      conn.Send(*body, limits.ioMs) != static_cast<int>(body->size()))
    return relay_result::kSendFailed;
  RelayHead reply;
  if (!ReadHead(conn, reply, limits.ioMs)) return relay_result::kReceiveFailed;
  // Any status other than 1 is returned to the caller unchanged.
  if (reply.status != kRelayStatusOk) return reply.status;
  // A login reply carries no body; one that does is read and dropped.
  std::vector<uint8_t> rest(std::min<std::size_t>(reply.totalLength - kRelayHeadSize, 65536));
  if (!rest.empty() && conn.ReceiveExact(rest, limits.ioMs) != static_cast<int>(rest.size()))
    return relay_result::kReceiveFailed;
  return kRelayStatusOk;
}

int Request(SocketConnection& conn, const RelayRequestList& list, RelayAnswer& answer,
            const TimeLimits& limits) {
  const auto body = EncodeRelayBody(list);
  if (!body) return body.error().code;
  const auto head = EncodeRelayHead({static_cast<uint32_t>(kRelayHeadSize + body->size()), 0, kRelayTypeRequest});
  if (conn.Send(head, limits.ioMs) != static_cast<int>(head.size()) ||
      conn.Send(*body, limits.ioMs) != static_cast<int>(body->size()))
    return relay_result::kSendFailed;
  RelayHead reply;
  if (!ReadHead(conn, reply, limits.ioMs)) return relay_result::kReceiveFailed;
  // The allowed reply size grows with the filled slots: one slot allows 8536 bytes, two (id and
  // parameters) 10670; a longer reply is refused before its body is read.
  const std::size_t area = 2134u * static_cast<std::size_t>(list.FilledSlots()) + 6402u;
  if (reply.totalLength > area) return relay_result::kNoMemory;
  std::vector<uint8_t> replyBody(reply.totalLength - kRelayHeadSize);
  if (!replyBody.empty() && conn.ReceiveExact(replyBody, limits.ioMs) != static_cast<int>(replyBody.size()))
    return relay_result::kReceiveFailed;
  // The body is read before the status is checked, so a refusing reply is consumed whole.
  if (reply.status != kRelayStatusOk) return reply.status;
  // A success with no body, or below with no records, means nothing was found and is reported as
  // kReceiveFailed.
  if (replyBody.empty()) return relay_result::kReceiveFailed;  // nothing found
  const auto records = DecodeRelayBody(replyBody);
  if (!records) return records.error().code;
  if (records->empty()) return relay_result::kReceiveFailed;
  const RelayRecord& first = records->front();
  // Only the first record is used, read through RelayRecord's fixed offsets.
  answer = RelayAnswer{first.AddressText(), first.Port(), first.Text()};
  return relay_result::kFound;
}

}  // namespace

Result<std::pair<std::string, uint16_t>> SplitRelayHost(std::string_view relayHost) {
  // The last colon splits host from port: "relayhost:7000" gives ("relayhost", 7000), and no colon
  // gives port 6001; an empty port, port 0 or a port above 65535 is an error.
  const auto colon = relayHost.rfind(':');
  if (colon == std::string_view::npos) return std::pair{std::string(relayHost), kRelayDefaultPort};
  const std::string_view portText = relayHost.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535)
    return MakeError(-1, "relay host \"" + std::string(relayHost) + "\" has no valid port");
  return std::pair{std::string(relayHost.substr(0, colon)), static_cast<uint16_t>(port)};
}

Result<uint32_t> ResolveRelayHost(std::string_view host, const HostResolver& resolver) {
  unsigned parts[4];
  int consumed = 0;
  // Allowing only digits and dots keeps sscanf's %u from accepting signs or blanks; %n must reach
  // the end, so "1.2.3.4.5" goes to the resolver.
  const bool digitsAndDots = !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
  const std::string text(host);
  if (digitsAndDots && std::sscanf(text.c_str(), "%u.%u.%u.%u%n", &parts[0], &parts[1], &parts[2], &parts[3], &consumed) == 4 &&
      consumed == static_cast<int>(text.size()) && parts[0] < 256 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256)
    return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
  return resolver(host);
}

RelayRequestList PlayerRelayList(std::string_view relayId, uint8_t param1, uint8_t param2) {
  RelayRequestList list;
  list.command = 102;
  list.count = 1;
  list.param2 = 0;
  list.flag = true;
  list.records.emplace_back();
  list.records[0][0] = std::string(relayId);
  // Slot 4 (item 204) is filled only when a parameter is nonzero; e.g. 1 and 0x2a give "01 2a",
  // five characters plus NUL in the 8-byte buffer.
  if (param1 != 0 || param2 != 0) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x %02x", param1, param2);
    list.records[0][4] = std::string(text);
  }
  return list;
}

int RelayLookup(const RelayQuery& query, RelayAnswer& answer, const HostResolver& resolver,
                const TimeLimits& limits) {
  // The password must have 1 to 16 characters and `records` must be at least 1.
  if (!IsRelayId(query.relayId) || query.password.empty() || query.password.size() > 16 || query.records < 1)
    return relay_result::kInvalid;
  const RelayRequestList list = PlayerRelayList(query.relayId, query.param1, query.param2);
  // Command 102 needs one filled slot, which the id supplies.
  if (!CheckRelayList(list)) return relay_result::kInvalid;
  const auto hostPort = SplitRelayHost(query.relayHost);
  // A bad port, a failed resolve and a failed connect are all reported as kUnreachable.
  if (!hostPort) return relay_result::kUnreachable;
  const auto address = ResolveRelayHost(hostPort->first, resolver);
  if (!address) return relay_result::kUnreachable;
  SocketConnection conn;
  if (conn.Connect(Ipv4Text(*address), hostPort->second, limits.connectMs) != 0) return relay_result::kUnreachable;
  if (const int login = Login(conn, query, limits); login != kRelayStatusOk) return login;
  return Request(conn, list, answer, limits);
}

}  // namespace qv::player
