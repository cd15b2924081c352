/*
 * Turns the recording server's requests into bytes and reads them back, and builds the 16-byte
 * login reply. Every message begins with the 12-byte little-endian head written by EncodeNipHead.
 * The encoders fill that head with the code and the message's full length. Each request decoder
 * goes through CheckedHead, so a message is accepted only when the head's length equals the bytes
 * given. Text fields are fixed-width, zero-filled and read up to their first NUL. The search
 * request has a plain and a continued layout: `resume` picks it when encoding, and the head's code
 * picks it when decoding.
 */
#include "player/remote/nip_messages.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"

namespace qv::player {
namespace {

// Plain search layout: head, largest-per-reply at 12, condition count at 16, then the conditions.
constexpr std::size_t kSearchFixed = 20;
// Continued search layout: head, largest-per-reply at 12, resume at 16, the last play item from
// 20, condition count at 44, then the conditions.
constexpr std::size_t kContinuedFixed = 48;

// The caller keeps `text` within the field; EncodeLoginRequest allows at most 31 bytes in a
// 32-byte field, so at least one NUL follows.
void PutText(uint8_t* field, std::string_view text) {
  std::memcpy(field, text.data(), text.size());  // the rest of the field stays zero
}

// Stops at the first NUL; a field without one yields all `size` bytes, e.g. 32 characters for a
// full login field.
std::string GetText(const uint8_t* field, std::size_t size) {
  const auto* p = reinterpret_cast<const char*>(field);
  return std::string(p, std::find(p, p + size, '\0'));
}

Error Bad(const std::string& what) { return MakeError(-1, what); }

// The head of a whole message, checked: its total length is the message's length.
Result<NipHead> CheckedHead(std::span<const uint8_t> message, std::size_t minimum) {
  const auto head = DecodeNipHead(message);
  if (!head) return Bad("message shorter than its head");
  // The length-match test runs before the minimum test, so a short message whose head claims
  // another length is reported as a length mismatch.
  if (head->totalLength != message.size()) return Bad("total length does not match the message");
  if (message.size() < minimum) return Bad("message too short for its code");
  return *head;
}

}  // namespace

void EncodeNipHead(const NipHead& head, uint8_t* out) {
  StoreU32LE(out, head.code);
  StoreU32LE(out + 4, head.totalLength);
  StoreU16LE(out + 8, head.major);
  StoreU16LE(out + 10, head.minor);
}

// Fields are read at offsets 0, 4, 8 and 10; nothing past the first 12 bytes is looked at, and the
// code is not checked here.
std::optional<NipHead> DecodeNipHead(std::span<const uint8_t> bytes) {
  if (bytes.size() < kNipHeadSize) return std::nullopt;
  const uint8_t* p = bytes.data();
  return NipHead{LoadU32LE(p), LoadU32LE(p + 4), LoadU16LE(p + 8), LoadU16LE(p + 10)};
}

std::optional<std::array<uint8_t, kLoginRequestSize>> EncodeLoginRequest(std::string_view user,
                                                                         std::string_view password) {
  // User goes at 12 and password at 44, each in 32 bytes; bytes 76 to 79 stay zero.
  if (user.size() > kLoginTextMax || password.size() > kLoginTextMax) return std::nullopt;
  std::array<uint8_t, kLoginRequestSize> b{};
  EncodeNipHead({nip_code::kLogin, kLoginRequestSize}, b.data());
  PutText(b.data() + 12, user);
  PutText(b.data() + 44, password);
  return b;
}

std::array<uint8_t, kNipHeadSize> EncodeConfigurationRequest() {
  std::array<uint8_t, kNipHeadSize> b{};
  EncodeNipHead({nip_code::kConfiguration, kNipHeadSize}, b.data());
  return b;
}

std::optional<std::vector<uint8_t>> EncodeSearchRequest(std::span<const uint8_t> conditions,
                                                        int32_t largestPerReply, int32_t resume,
                                                        const PlayItem* last) {
  // Example: 3 conditions are 696 bytes and give count 3; 700 bytes (not a multiple of 232) or 17
  // whole conditions give nullopt.
  if (conditions.size() % kConditionSize != 0 || conditions.size() / kConditionSize > kMaxConditions)
    return std::nullopt;
  const auto count = static_cast<uint32_t>(conditions.size() / kConditionSize);
  // Example totals for 3 conditions: plain 20 + 696 = 716 bytes, continued 48 + 696 = 744.
  const bool continued = resume >= 0;
  const std::size_t fixed = continued ? kContinuedFixed : kSearchFixed;
  std::vector<uint8_t> b(fixed + conditions.size());
  const auto total = static_cast<uint32_t>(b.size());
  EncodeNipHead({continued ? nip_code::kContinuedSearch : nip_code::kSearch, total}, b.data());
  // Stored as its 32-bit two's-complement pattern, so a negative value comes back unchanged from
  // DecodeSearchRequest.
  StoreU32LE(b.data() + 12, static_cast<uint32_t>(largestPerReply));
  if (continued) {
    StoreU32LE(b.data() + 16, static_cast<uint32_t>(resume));
    // Without `last` the play-item bytes stay zero from the vector's value-initialization.
    if (last) {
      const auto item = EncodePlayItem(*last);
      std::copy(item.begin(), item.end(), b.begin() + 20);
    }
    StoreU32LE(b.data() + 44, count);
  } else {
    StoreU32LE(b.data() + 16, count);
  }
  std::copy(conditions.begin(), conditions.end(), b.begin() + static_cast<std::ptrdiff_t>(fixed));
  return b;
}

std::optional<std::array<uint8_t, kRecordRequestSize>> EncodeRecordRequest(const PlayItem& item) {
  uint32_t code = 0;
  // The media type alone picks the request code; the head keeps NipHead's default version 3.0.
  if (item.mediaType == kMediaJpeg)
    code = nip_code::kReadImage;
  else if (item.mediaType == kMediaEvent)
    code = nip_code::kReadEvent;
  else
    return std::nullopt;
  std::array<uint8_t, kRecordRequestSize> b{};
  EncodeNipHead({code, kRecordRequestSize}, b.data());
  const auto bytes = EncodePlayItem(item);
  std::copy(bytes.begin(), bytes.end(), b.begin() + kNipHeadSize);
  return b;
}

Result<LoginRequest> DecodeLoginRequest(std::span<const uint8_t> message) {
  const auto head = CheckedHead(message, kLoginRequestSize);
  if (!head) return head.error();
  return LoginRequest{GetText(message.data() + 12, kLoginFieldSize),
                      GetText(message.data() + 44, kLoginFieldSize)};
}

Result<SearchRequest> DecodeSearchRequest(std::span<const uint8_t> message) {
  // The head is first read without the length check only to learn the layout and its fixed size;
  // any code other than the continued-search code is read as a plain search.
  const auto head = DecodeNipHead(message);
  if (!head) return Bad("message shorter than its head");
  SearchRequest r;
  r.continued = head->code == nip_code::kContinuedSearch;
  const std::size_t fixed = r.continued ? kContinuedFixed : kSearchFixed;
  const auto checked = CheckedHead(message, fixed);
  if (!checked) return checked.error();
  const uint8_t* p = message.data();
  r.largestPerReply = static_cast<int32_t>(LoadU32LE(p + 12));
  // Read as signed, so a count with the top bit set becomes negative and is refused below.
  const auto count = static_cast<int32_t>(LoadU32LE(p + (r.continued ? 44 : 16)));
  if (r.continued) {
    r.resume = static_cast<int32_t>(LoadU32LE(p + 16));
    r.last = DecodePlayItem(p + 20);
  }
  // Example: a plain message of 716 bytes must carry count 3 (20 + 3 × 232); any other count, or
  // one above 16, is refused.
  if (count < 0 || count > kMaxConditions ||
      message.size() != fixed + static_cast<std::size_t>(count) * kConditionSize)
    return Bad("condition count does not match the message");
  r.conditions.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < r.conditions.size(); ++i)
    std::memcpy(r.conditions[i].data(), p + fixed + i * kConditionSize, kConditionSize);
  return r;
}

Result<PlayItem> DecodeRecordRequest(std::span<const uint8_t> message) {
  const auto head = CheckedHead(message, kRecordRequestSize);
  if (!head) return head.error();
  return DecodePlayItem(message.data() + kNipHeadSize);
}

// The status goes at 12; LoginAccepted reads 0 and 2 as refusal.
std::array<uint8_t, 16> EncodeLoginReply(uint32_t status) {
  std::array<uint8_t, 16> b{};
  EncodeNipHead({nip_code::kLoginReply, 16}, b.data());
  StoreU32LE(b.data() + 12, status);
  return b;
}

}  // namespace qv::player
