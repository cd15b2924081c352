#include "mirado/net/stream_parser.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/frame_record.h"
#include "mirado/net/http.h"

namespace qv::net {
namespace {

namespace fo = frame_offset;
constexpr std::size_t kFixed = kFrameHeaderSize;              // 60
constexpr std::size_t kDataAfterGap = kFixed + kTableGap;     // 663: JPEG data of a gapped record

std::size_t Find(std::span<const uint8_t> hay, std::size_t from, std::string_view needle) {
  if (hay.size() < needle.size() || from > hay.size() - needle.size()) return std::string_view::npos;
  const auto* begin = hay.data() + from;
  const auto* it = std::search(begin, hay.data() + hay.size(), needle.begin(), needle.end(),
                               [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
  return it == hay.data() + hay.size() ? std::string_view::npos : static_cast<std::size_t>(it - hay.data());
}

int NoBoundary(std::span<const uint8_t> received) {
  return Find(received, 0, "Unauthorized") != std::string_view::npos ? kErrUnauthorized : kErrNoStream;
}

bool Receive(ByteSource& s, uint8_t* at, std::size_t n, int timeoutMs) {
  return n == 0 || ReceiveExactly(s, at, n, timeoutMs) == n;
}

// Where the receive that completes a record may put the start of the next one (read-ahead).
struct Ahead {
  std::span<uint8_t> next;  // at most a fixed header
  std::size_t spilled = 0;
};

// Receive of the last `n` bytes of a record (and the part header after it): with `ahead`, each
// receive may bring bytes of the next record into its buffer once these are in.
bool ReceiveLast(ByteSource& s, uint8_t* at, std::size_t n, int timeoutMs, Ahead* ahead) {
  if (!ahead || ahead->next.empty()) return Receive(s, at, n, timeoutMs);
  std::size_t have = 0;
  while (have < n) {
    const long r = s.ReceiveSomeSpill(at + have, n - have, ahead->next.data(), ahead->next.size(), timeoutMs);
    if (r <= 0) return false;
    const auto got = static_cast<std::size_t>(r);
    if (got > n - have) {
      ahead->spilled = std::min(got - (n - have), ahead->next.size());
      have = n;
    } else {
      have += got;
    }
  }
  return true;
}

// "0x" and eight hexadecimal digits; the id is left as it was when they are not.
void ParseDaemonId(const uint8_t* p, uint32_t& daemonId) {
  if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) return;
  uint32_t value = 0;
  for (int i = 2; i < 10; ++i) {
    const uint8_t c = p[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  daemonId = value;
}

// Receives a record whose table area travels: `have` bytes of it are already in.
int ReceiveWhole(ByteSource& s, std::span<uint8_t> b, std::size_t have, uint32_t total, std::size_t hlen,
                 int timeoutMs, Ahead* ahead) {
  if (total < 4 + hlen + kTableGap || total + kPartHeaderSize > b.size() || have > total + kPartHeaderSize)
    return kErrFraming;
  // The rest of the record and the next part header in one go, straight into the buffer.
  return ReceiveLast(s, b.data() + have, total + kPartHeaderSize - have, timeoutMs, ahead) ? 0 : kErrReceive;
}

// Receives a record whose table area stayed at the server, leaving the gap for it, and rewrites
// its header to read as a complete record. Returns 0 and the new total length.
int ReceiveGapped(ByteSource& s, std::span<uint8_t> b, std::size_t have, uint32_t& total, std::size_t hlen,
                  int timeoutMs, Ahead* ahead) {
  const std::size_t ext = hlen - kBareHeaderLength;
  if (ext > kTableGap || total < 4 + hlen) return kErrFraming;
  const std::size_t data = total - 4 - hlen;  // entropy-coded bytes on the wire
  const std::size_t rebuilt = kDataAfterGap + data;
  if (rebuilt + kPartHeaderSize > b.size()) return kErrFraming;
  const std::size_t extEnd = kFixed + ext;
  std::size_t dataHave = 0;
  if (have > extEnd) {  // the first step brought JPEG data already: it belongs after the gap
    dataHave = have - extEnd;
    if (dataHave > data + kPartHeaderSize) return kErrFraming;
    std::memmove(b.data() + kDataAfterGap, b.data() + extEnd, dataHave);
  } else if (!Receive(s, b.data() + have, extEnd - have, timeoutMs)) {
    return kErrReceive;
  }
  if (!ReceiveLast(s, b.data() + kDataAfterGap + dataHave, data + kPartHeaderSize - dataHave, timeoutMs, ahead))
    return kErrReceive;
  total = static_cast<uint32_t>(rebuilt);
  SetTotalLength(b.data(), total);
  SetHeaderLength(b.data(), kBareHeaderLength);
  return 0;
}

// The following-frame path: `have` bytes of the record are at the start of the buffer.
int ReadRecord(ByteSource& s, std::span<uint8_t> b, std::size_t have, uint32_t& daemonId, int timeoutMs,
               Ahead* ahead) {
  if (b.size() < kDataAfterGap + kPartHeaderSize) return kErrFraming;
  if (have < kFixed && !Receive(s, b.data() + have, kFixed - have, timeoutMs)) return kErrReceive;
  have = std::max(have, kFixed);
  const std::size_t hlen = LoadU16BE(b.data() + fo::kHeaderLength);
  const uint16_t flags = LoadU16BE(b.data() + fo::kFlags);
  uint32_t total = LoadU32BE(b.data() + fo::kTotalLength);
  if (hlen < kBareHeaderLength) return kErrFraming;
  const int r = (flags & 1) ? ReceiveGapped(s, b, have, total, hlen, timeoutMs, ahead)
                            : ReceiveWhole(s, b, have, total, hlen, timeoutMs, ahead);
  if (r != 0) return r;
  const uint8_t* part = b.data() + total;
  if (std::memcmp(part, kPartHeaderFixed.data(), kPartHeaderFixed.size()) != 0) return kErrFraming;
  ParseDaemonId(part + kPartHeaderFixed.size(), daemonId);
  return 0;
}

int ReadFirst(ByteSource& s, std::span<uint8_t> b, uint32_t& daemonId, int timeoutMs, Ahead* ahead) {
  std::size_t have = 0;
  std::size_t boundary = std::string_view::npos;
  while (boundary == std::string_view::npos) {
    if (have >= b.size()) return NoBoundary(b.first(have));
    const long n = s.ReceiveSome(b.data() + have, std::min(kSearchStep, b.size() - have), timeoutMs);
    if (n <= 0) return NoBoundary(b.first(have));
    const std::size_t from = have >= kBoundary.size() ? have - kBoundary.size() : 0;
    have += static_cast<std::size_t>(n);
    boundary = Find(b.first(have), from, kBoundary);
  }
  have -= boundary;
  std::memmove(b.data(), b.data() + boundary, have);
  if (have < kPartHeaderSize) {
    if (!Receive(s, b.data() + have, kPartHeaderSize - have, timeoutMs)) return kErrReceive;
    have = kPartHeaderSize;
  }
  if (std::memcmp(b.data(), kPartHeaderFixed.data(), kPartHeaderFixed.size()) != 0) return kErrFraming;
  have -= kPartHeaderSize;
  std::memmove(b.data(), b.data() + kPartHeaderSize, have);
  return ReadRecord(s, b, have, daemonId, timeoutMs, ahead);
}

}  // namespace

int ReadFrame(ByteSource& source, std::span<uint8_t> buffer, int& firstDone, uint32_t& daemonId, int timeoutMs) {
  std::size_t nextHave = 0;
  return ReadFrame(source, buffer, 0, {}, nextHave, firstDone, daemonId, timeoutMs);
}

int ReadFrame(ByteSource& source, std::span<uint8_t> buffer, std::size_t have, std::span<uint8_t> next,
              std::size_t& nextHave, int& firstDone, uint32_t& daemonId, int timeoutMs) {
  nextHave = 0;
  Ahead ahead{next.first(std::min(next.size(), kFixed))};
  if (firstDone == 0) {
    const int r = ReadFirst(source, buffer, daemonId, timeoutMs, &ahead);
    if (r == 0) firstDone = 1, nextHave = ahead.spilled;
    return r;
  }
  const int r = ReadRecord(source, buffer, std::min(have, kFixed), daemonId, timeoutMs, &ahead);
  if (r != 0) firstDone = 0;
  else nextHave = ahead.spilled;
  return r;
}

void WriteFrameTrailer(uint8_t* record, std::size_t length) {
  record[length] = 0;
  record[length + 1] = 0;
  record[length + 2] = record[fo::kInputs];
  record[length + 3] = 0;
}

}  // namespace qv::net
