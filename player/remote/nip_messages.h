// The messages of the recording-server protocol ("Network Image Provider"): every request and
// reply starts with a 12-byte little-endian head (code, total length with the head, protocol
// version major and minor). This file encodes the requests and decodes them again (the
// simulated server needs both sides), and knows the small replies: login and record replies.
// Configuration and search replies have files of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/condition_record.h"
#include "common/index_entry.h"
#include "common/result.h"

namespace qv::player {

inline constexpr std::size_t kNipHeadSize = 12;
using qv::kConditionSize;  // one search condition record
inline constexpr std::size_t kLoginRequestSize = 80;
inline constexpr std::size_t kRecordRequestSize = 36;
inline constexpr std::size_t kLoginFieldSize = 32;      // user and password, NUL-terminated
inline constexpr std::size_t kLoginTextMax = 31;
inline constexpr uint16_t kRequestVersionMajor = 3;
inline constexpr uint16_t kRequestVersionMinor = 0;
// Conditions a request may carry: 16 for the servers of version 3.0. A request with more
// cannot be sent; a server refuses one with more.
inline constexpr int kMaxConditions = 16;

namespace nip_code {
inline constexpr uint32_t kLogin = 0x00010000;
inline constexpr uint32_t kConfiguration = 0x00010001;
inline constexpr uint32_t kSearch = 0x00010002;
inline constexpr uint32_t kReadImage = 0x00010003;
inline constexpr uint32_t kContinuedSearch = 0x00010004;
inline constexpr uint32_t kReadEvent = 0x00010005;
// Replies. Only the record replies are checked by the client; the others are what the
// simulated server sends.
inline constexpr uint32_t kLoginReply = 0x00020000;
inline constexpr uint32_t kConfigurationReply = 0x00020001;
inline constexpr uint32_t kSearchReply = 0x00020002;
inline constexpr uint32_t kImageReply = 0x00020003;
inline constexpr uint32_t kEventReply = 0x00020004;
}  // namespace nip_code

struct NipHead {
  uint32_t code = 0;
  uint32_t totalLength = 0;
  uint16_t major = kRequestVersionMajor;
  uint16_t minor = kRequestVersionMinor;
  bool operator==(const NipHead&) const = default;
};

void EncodeNipHead(const NipHead& head, uint8_t* out);  // 12 bytes
std::optional<NipHead> DecodeNipHead(std::span<const uint8_t> bytes);

// Login: user and password of at most 31 characters each; nullopt when one is longer.
std::optional<std::array<uint8_t, kLoginRequestSize>> EncodeLoginRequest(std::string_view user,
                                                                         std::string_view password);
std::array<uint8_t, kNipHeadSize> EncodeConfigurationRequest();

// A search request (`resume` < 0) or a continued search request (`resume` >= 0, after the
// result `last`, all zero when null). `conditions` holds whole 232-byte records, at most 16.
// nullopt when it does not.
std::optional<std::vector<uint8_t>> EncodeSearchRequest(std::span<const uint8_t> conditions,
                                                        int32_t largestPerReply, int32_t resume,
                                                        const PlayItem* last);

// Record request for media type 0 (image) or 1 (event); nullopt for any other media type.
std::optional<std::array<uint8_t, kRecordRequestSize>> EncodeRecordRequest(const PlayItem& item);

// Requests as a server reads them. Each decoder takes the whole message (head included) and
// checks its length against the head and the counts against the length.
struct LoginRequest {
  std::string user;
  std::string password;
};
Result<LoginRequest> DecodeLoginRequest(std::span<const uint8_t> message);

struct SearchRequest {
  bool continued = false;
  int32_t largestPerReply = 0;
  int32_t resume = -1;
  PlayItem last;  // continued search only
  std::vector<std::array<uint8_t, kConditionSize>> conditions;
};
Result<SearchRequest> DecodeSearchRequest(std::span<const uint8_t> message);

Result<PlayItem> DecodeRecordRequest(std::span<const uint8_t> message);

// A record reply's head (12 bytes) for a buffer of `capacity` bytes: the number of bytes that
// follow it (the record: an image, or a 20-byte event record and its payload), -5 for a reply
// without a record (total length 12), or -6 for another reply type, a total length below 12
// or a record larger than `capacity`.
int CheckRecordReplyHead(std::span<const uint8_t> head, std::size_t capacity);
// The payload length an event reply of total length `total` carries after its 20-byte event
// record `record` (its length field at 16): -6 when the two disagree or it exceeds `capacity`.
int CheckEventReplyPayload(std::span<const uint8_t> record, uint32_t total, std::size_t capacity);

// The login reply's status: 0 and 2 refuse, anything else accepts.
std::array<uint8_t, 16> EncodeLoginReply(uint32_t status);
inline bool LoginAccepted(uint32_t status) { return status != 0 && status != 2; }

}  // namespace qv::player
