/*
 * Serves the recording-server protocol on each accepted connection. Serve reads one framed request
 * at a time into a buffer sized for the longest request, then hands it to Answer, which dispatches
 * on the code to the login, configuration, search or record handler. The handlers take their data
 * from the NipStore and write replies directly to the socket. The configured faults change the
 * behaviour at fixed points: Serve, SendReply, and the login, configuration and search handlers. A
 * handler that returns false ends the connection's loop.
 */
#include "tools/qvsim/nip/nip_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "common/byte_order.h"
#include "player/remote/config_reply.h"
#include "player/remote/nip_messages.h"
#include "player/remote/search_reply.h"

namespace qvsim {
namespace np = qv::player;

namespace {

// The longest request: a continued search with 16 conditions.
constexpr std::size_t kMaxRequest = 48 + np::kMaxConditions * np::kConditionSize;

// A record reply: image or event, or a bare head (total length 12) for no record.
std::vector<uint8_t> RecordReply(uint32_t code, const std::optional<std::vector<uint8_t>>& record, uint16_t version) {
  // When there is no record, the reply is just the head, with its length field equal to the head
  // size.
  const std::size_t size = np::kNipHeadSize + (record ? record->size() : 0);
  std::vector<uint8_t> reply(size);
  np::EncodeNipHead({code, static_cast<uint32_t>(size), version, 0}, reply.data());
  if (record) std::copy(record->begin(), record->end(), reply.begin() + np::kNipHeadSize);
  return reply;
}

}  // namespace

// The names match the values that the --fault option accepts. Any other name gives nullopt.
std::optional<NipFault> ParseNipFault(std::string_view name) {
  if (name == "refuse-login") return NipFault::RefuseLogin;
  if (name == "close-mid-reply") return NipFault::CloseMidReply;
  if (name == "oversized") return NipFault::Oversized;
  if (name == "count-1024") return NipFault::Count1024;
  if (name == "stall") return NipFault::Stall;
  return std::nullopt;
}

// The server is built on the heap before the service starts, so the raw pointer captured by the
// connection callback stays valid after the unique_ptr is returned.
qv::Result<std::unique_ptr<NipServer>> NipServer::Start(NipStore store, NipOptions options) {
  std::unique_ptr<NipServer> s(new NipServer(std::move(store), std::move(options)));
  auto service = TcpService::Start(s->options_.bind, s->options_.port, [p = s.get()](int fd) { p->Serve(fd); });
  if (!service) return service.error();
  s->service_ = std::move(*service);
  return s;
}

void NipServer::Serve(int fd) {
  std::vector<uint8_t> message(kMaxRequest);
  for (;;) {
    // The head is read first because the total length at byte 4 tells how many more bytes belong
    // to this request.
    if (!ReadAll(fd, std::span(message).first(np::kNipHeadSize))) break;
    const uint32_t total = qv::LoadU32LE(message.data() + 4);
    // A request of exactly the head size needs no further read. A length outside the range cannot
    // fit the reused buffer.
    if (total < np::kNipHeadSize || total > kMaxRequest) break;  // not a request of ours
    if (!ReadAll(fd, std::span(message).subspan(np::kNipHeadSize, total - np::kNipHeadSize))) break;
    // Stall still reads each whole request, so the stream stays framed, but it never answers.
    if (Has(NipFault::Stall)) continue;
    if (!Answer(fd, std::span(message).first(total))) break;
  }
}

bool NipServer::SendReply(int fd, std::span<const uint8_t> reply) {
  // For example, a 100-byte reply sends only its first 50 bytes. Returning false then ends Serve's
  // loop for this connection.
  if (Has(NipFault::CloseMidReply)) {
    WriteAll(fd, reply.first(reply.size() / 2));
    return false;
  }
  return WriteAll(fd, reply);
}

bool NipServer::Answer(int fd, std::span<const uint8_t> message) {
  // The request code is the little-endian word at byte 0. An unknown code returns false and drops
  // the connection.
  switch (qv::LoadU32LE(message.data())) {
    case np::nip_code::kLogin: {
      const auto login = np::DecodeLoginRequest(message);
      if (!login) return false;
      // With no configured user, every login is accepted. Otherwise both the user name and the
      // password must match.
      const bool ok = !Has(NipFault::RefuseLogin) &&
                      (options_.user.empty() || (login->user == options_.user && login->password == options_.password));
      auto reply = np::EncodeLoginReply(ok ? 1 : 0);
      // The configured version major overwrites bytes 8-9 of the encoded reply. The login reply
      // bypasses SendReply, so CloseMidReply never truncates it.
      qv::StoreU16LE(reply.data() + 8, options_.version);
      return WriteAll(fd, reply);
    }
    case np::nip_code::kConfiguration: return AnswerConfiguration(fd);
    case np::nip_code::kSearch:
    case np::nip_code::kContinuedSearch: return AnswerSearch(fd, message);
    case np::nip_code::kReadImage: return AnswerRecord(fd, message, false);
    case np::nip_code::kReadEvent: return AnswerRecord(fd, message, true);
    default: return false;
  }
}

bool NipServer::AnswerConfiguration(int fd) {
  np::ConfigReply reply;
  reply.head.major = options_.version;
  reply.head.minor = 0;
  reply.replyValue = 1;
  reply.records = store_.servers();
  // Servers beyond what one configuration reply can carry are dropped.
  if (reply.records.size() > static_cast<std::size_t>(np::kConfigMaxRecords)) reply.records.resize(np::kConfigMaxRecords);
  // The recordings do not tell where their video servers are: a server without an address is
  // reported at the address the client reached this recording server on, where its recordings are.
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // getsockname gives the local IPv4 address of this connection. ntohl turns it into host order
  // before it is stored in records that have address 0.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET)
    for (np::VideoServerRecord& r : reply.records)
      if (r.Address() == 0) r.SetAddress(ntohl(local.sin_addr.s_addr));
  std::vector<uint8_t> bytes = np::EncodeConfigReply(reply);
  // The encoded bytes are zero-padded to one record past the client's limit. The length field at
  // byte 4 and the record count at byte 32 are then rewritten to match.
  if (Has(NipFault::Oversized)) {  // one record more than the client's buffer holds
    bytes.resize(np::kConfigReplyMax + np::kVideoServerRecordSize);
    qv::StoreU32LE(bytes.data() + 4, static_cast<uint32_t>(bytes.size()));
    qv::StoreU32LE(bytes.data() + 32, np::kConfigMaxRecords + 1);
  }
  return SendReply(fd, bytes);
}

bool NipServer::AnswerSearch(int fd, std::span<const uint8_t> message) {
  const auto request = np::DecodeSearchRequest(message);
  if (!request) return false;
  std::vector<qv::PlayItem> items = store_.Search(request->conditions);
  std::size_t from = 0;
  if (request->continued) {
    const qv::PlayItem& last = request->last;
    // A continued search resumes after the item that matches the client's last item by file id,
    // time and offset. If no item matches, from stays 0 and the search starts over.
    const auto same = std::find_if(items.begin(), items.end(), [&](const qv::PlayItem& i) {
      return i.fileId == last.fileId && i.time == last.time && i.offset == last.offset;
    });
    if (same != items.end()) from = static_cast<std::size_t>(same - items.begin()) + 1;
  }
  // A requested batch size above the limit is capped, and zero or a negative size means the limit.
  // For example, 250 items with a batch of 100 go out as replies of 100, 100 and 50.
  const std::size_t batch = request->largestPerReply > 0
                                ? std::min<std::size_t>(static_cast<std::size_t>(request->largestPerReply), np::kSearchLargestPerReply)
                                : np::kSearchLargestPerReply;
  if (Has(NipFault::Oversized)) {
    // The Oversized fault sends default-constructed items, one more than a reply may hold,
    // whatever the store found.
    std::vector<qv::PlayItem> many(np::kSearchLargestPerReply + 1);
    return SendReply(fd, np::EncodeSearchReply(many));
  }
  for (; from < items.size(); from += batch) {
    // Count1024 sends one empty-batch count before each real batch.
    if (Has(NipFault::Count1024) && !WriteAll(fd, np::EncodeSearchReplyCount(np::kSearchCountEmptyBatch))) return false;
    const std::size_t n = std::min(batch, items.size() - from);
    if (!SendReply(fd, np::EncodeSearchReply(std::span(items).subspan(from, n)))) return false;
  }
  // Whatever the batches were, the search ends with the finished count. When nothing matched, this
  // count is the only reply.
  return WriteAll(fd, np::EncodeSearchReplyCount(np::kSearchCountFinished));
}

bool NipServer::AnswerRecord(int fd, std::span<const uint8_t> message, bool event) {
  const auto item = np::DecodeRecordRequest(message);
  if (!item) return false;
  // A missing file or an unreadable record gives nullopt, which RecordReply turns into a bare
  // head.
  const auto record = event ? store_.ReadEvent(item->fileId, item->offset) : store_.ReadImage(item->fileId, item->offset);
  const uint32_t code = event ? np::nip_code::kEventReply : np::nip_code::kImageReply;
  return SendReply(fd, RecordReply(code, record, options_.version));
}

}  // namespace qvsim
