/*
 * Runs the client side of a recording server entry: login, configuration fetch and search, each
 * over its own short TCP connection. Login and Configure both begin with RelayStep, which for an
 * entry of kind 2 asks the relay for the current address and port and writes them into the entry
 * before ConnectServer uses them. Configure decodes the reply through ApplyConfigReply into the
 * entry's version fields and VideoServerTable. RvsSearch copies the entry's time limits and keeps
 * one connection open across Search, any number of ReadSearchReply calls, and then CancelSearch or
 * EndSearch.
 */
#include "player/remote/rvs_conf.h"

#include "common/byte_order.h"
#include "common/log.h"
#include "player/remote/nip_messages.h"

namespace qv::player {
namespace {

const Logger& Log() {
  static const Logger log("rvs");
  return log;
}

}  // namespace

// Codes without a message of their own, such as -1, -4, -5 and -6, all show the cannot-connect
// text.
std::string_view RvsResultMessage(int result) {
  switch (result) {
    case rvs_result::kOk: return {};
    case rvs_result::kRefused: return kMsgUnauthorized;
    case rvs_result::kUnusable: return kMsgConfigUnusable;
    case rvs_result::kRelayNotFound: return kMsgRelayNotFound;
    case rvs_result::kRelayError: return kMsgRelayError;
    default: return kMsgCannotConnect;
  }
}

CRvsConf::CRvsConf(const RvsContext* context)
    : context_(context), servers_(context->models), receive_(kConfigReplyMax) {}

int CRvsConf::RelayStep() {
  // A direct entry skips the relay and keeps its stored address and port.
  if (kind != 2) return rvs_result::kOk;
  RelayQuery query;
  query.relayHost = context_->relayHost;
  query.relayId = relayId;
  RelayAnswer answer;
  // The relay host, resolver and limits come from the shared context; only the relay id is per
  // entry, and the query's other fields keep their defaults.
  const int r = RelayLookup(query, answer, context_->resolver, context_->limits);
  if (r == relay_result::kFound) {
    address = answer.address;
    port = answer.port;
    return rvs_result::kOk;
  }
  // Only negative relay results stop the transaction: the not-registered status becomes -7, and
  // every other failure, time-outs and send errors included, becomes -8.
  if (r < 0) {
    Log().Warning("relay lookup of " + relayId + " at " + context_->relayHost + " gave " + std::to_string(r));
    return r == relay_result::kNotRegistered ? rvs_result::kRelayNotFound : rvs_result::kRelayError;
  }
  // A refused list (0) or another positive status: go on with the stored address.
  return rvs_result::kOk;
}

bool CRvsConf::ConnectServer(SocketConnection& conn) const {
  // The port is an int as read from the settings, so values outside 1-65535 are rejected here
  // instead of being cut to 16 bits.
  if (port <= 0 || port > 65535) return false;
  return conn.Connect(address, static_cast<uint16_t>(port), context_->limits.connectMs) == 0;
}

int CRvsConf::Login() {
  if (const int relay = RelayStep(); relay != 0) return relay;
  const auto request = EncodeLoginRequest(user, password);
  // The encoder refuses a user or password that does not fit the request, and no connection is
  // opened then.
  if (!request) return rvs_result::kNoConnection;  // cannot be sent: refused by the client
  SocketConnection conn;
  if (!ConnectServer(conn)) return rvs_result::kNoConnection;
  if (conn.Send(*request, context_->limits.ioMs) != static_cast<int>(request->size()))
    return rvs_result::kNoConnection;
  // ReceiveMessage refuses a reply longer than these 64 bytes with -1, which the check below turns
  // into -1.
  uint8_t reply[64];
  const int got = conn.ReceiveMessage(reply, context_->limits.ioMs);
  conn.Close();
  // Fewer than 16 bytes covers a failed read, a peer that closed before replying, and a reply too
  // short to hold the status word at offset 12.
  if (got < 16) return rvs_result::kNoConnection;
  return LoginAccepted(LoadU32LE(reply + 12)) ? rvs_result::kOk : rvs_result::kRefused;
}

int CRvsConf::Configure() {
  if (const int relay = RelayStep(); relay != 0) return relay;
  SocketConnection conn;
  if (!ConnectServer(conn)) return rvs_result::kNoConnection;
  const auto request = EncodeConfigurationRequest();
  if (conn.Send(request, context_->limits.ioMs) != static_cast<int>(request.size()))
    return rvs_result::kNoConnection;
  // receive_ was sized at construction, so a reply whose total length exceeds it is refused by
  // ReceiveMessage rather than cut short.
  const int got = conn.ReceiveMessage(receive_, context_->limits.ioMs);
  conn.Close();
  // 0 here means the server closed without sending a head.
  if (got <= 0) return rvs_result::kNoConnection;
  return ApplyConfigReply(std::span<const uint8_t>(receive_).first(static_cast<std::size_t>(got)));
}

int CRvsConf::ApplyConfigReply(std::span<const uint8_t> message) {
  auto reply = DecodeConfigReply(message);
  if (!reply) {
    Log().Warning(reply.error().message);
    return rvs_result::kUnusable;
  }
  // These fields and the server table are replaced before the model check, so a -3 from that check
  // still leaves the new reply stored.
  replyCode_ = reply->replyValue;
  versionMajor_ = reply->head.major;
  versionMinor_ = reply->head.minor;
  servers_.Assign(std::move(reply->records));
  // The first video server's model is checked with all 16 bits of its code.
  if (servers_.size() > 0 &&
      (!context_->models || !FindModel(*context_->models, servers_.records()[0].ModelCode()))) {
    Log().Warning("model " + std::to_string(servers_.records()[0].ModelCode()) + " is not in the model table");
    return rvs_result::kUnusable;
  }
  configured_ = true;
  return rvs_result::kOk;
}

int RvsSearch::Search(const CRvsConf& conf, std::span<const uint8_t> conditions,
                      int32_t largestPerReply, int32_t resume, const PlayItem* last) {
  // The limits are copied so that ReadSearchReply and CancelSearch, called later without the
  // entry, use the same ones.
  limits_ = conf.context().limits;
  const auto request = EncodeSearchRequest(conditions, largestPerReply, resume, last);
  // The request is built before connecting, so -4 leaves no connection open.
  if (!request) return rvs_result::kNoMemory;
  if (conf.port <= 0 || conf.port > 65535 ||
      conn_.Connect(conf.address, static_cast<uint16_t>(conf.port), limits_.connectMs) != 0)
    return rvs_result::kNoConnection;
  // A failed send closes the connection here; a failed connect has already closed it inside
  // Connect.
  if (conn_.Send(*request, limits_.ioMs) != static_cast<int>(request->size())) {
    conn_.Close();
    return rvs_result::kNoConnection;
  }
  return rvs_result::kOk;
}

int RvsSearch::ReadSearchReply(std::span<uint8_t> buffer) {
  uint8_t headBytes[kSearchReplyHeadSize];
  // The 12,000-byte minimum keeps buffer.first below in range, because DecodeSearchReplyHead
  // refuses any body longer than that.
  if (buffer.size() < kSearchReplyBuffer ||
      conn_.ReceiveExact(headBytes, limits_.ioMs) != static_cast<int>(kSearchReplyHeadSize))
    return conn_.Close(), -1;
  const auto head = DecodeSearchReplyHead(headBytes);
  if (!head) {
    Log().Warning(head.error().message);
    return conn_.Close(), -1;
  }
  // For a count of 0 or -1024 the head check does not tie the length to the count, so whatever
  // body the length gives is still read here and left in buffer.
  const auto body = buffer.first(head->BodyLength());
  // A short read means the peer closed mid-body and is handled like an error.
  if (!body.empty() && conn_.ReceiveExact(body, limits_.ioMs) != static_cast<int>(body.size()))
    return conn_.Close(), -1;
  return head->count;
}

// The socket ends closed whatever the result, since CloseGracefully always closes.
int RvsSearch::CancelSearch() { return conn_.CloseGracefully(limits_.ioMs); }

void RvsSearch::EndSearch() { conn_.Close(); }

}  // namespace qv::player
