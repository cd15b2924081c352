// The messages of the QLNK relay service, which finds a recording server by its device id.
// Every integer is big-endian unless a field says otherwise.
//
// Head (16 bytes): "QLNK", uint16 0, uint16 1, uint32 total length with the head, uint16
// status (0 in requests, 1 = success in replies), uint16 type (1 login, 2 request).
//
// Login body (44 bytes): uint16 68, uint16 0, uint32 challenge, uint16 n, n bytes of user
// name, uint16 16, the MD5 digest of the challenge's 4 bytes in little-endian order followed
// by the password; the rest zero.
//
// Request and reply body: uint16 command, uint16 record count, uint16 second parameter,
// uint16 flag, then items (uint16 code, uint16 length L, L bytes); code 255 (no length)
// separates records, code 0 ends the list. Items 200-212 come from 13 slots (see kRelaySlots).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qv::player {

inline constexpr std::size_t kRelayHeadSize = 16;
inline constexpr std::size_t kRelayLoginBodySize = 44;
inline constexpr std::size_t kRelayDigestSize = 16;
inline constexpr std::size_t kRelayRecordSize = 2108;   // a decoded record with its link
inline constexpr std::size_t kRelayRecordData = 2100;   // without the link
inline constexpr std::size_t kRelayTextSize = 1024;     // items 211 and 212
inline constexpr int kRelaySlotCount = 13;
inline constexpr uint16_t kRelayItemEnd = 0;
inline constexpr uint16_t kRelayItemNext = 255;
inline constexpr uint16_t kRelayTypeLogin = 1;
inline constexpr uint16_t kRelayTypeRequest = 2;
inline constexpr uint16_t kRelayStatusOk = 1;
inline constexpr uint16_t kRelayDefaultPort = 6001;

// Relay lookup results (16-bit; the negative ones as signed values).
namespace relay_result {
inline constexpr int kFound = 1;
inline constexpr int kInvalid = 0;          // list refused, output area too small
inline constexpr int kUnreachable = -13;    // 0xFFF3
inline constexpr int kSendFailed = -14;     // 0xFFF2
inline constexpr int kReceiveFailed = -15;  // 0xFFF1
inline constexpr int kNoMemory = -10;       // 0xFFF6: not encodable, reply too large
inline constexpr int kNotRegistered = -3;   // the relay's status for an unknown device id
}  // namespace relay_result

struct RelayHead {
  uint32_t totalLength = kRelayHeadSize;
  int16_t status = 0;
  uint16_t type = 0;
};
std::array<uint8_t, kRelayHeadSize> EncodeRelayHead(const RelayHead& head);
// nullopt when fewer than 16 bytes are given or they do not start with "QLNK".
std::optional<RelayHead> DecodeRelayHead(std::span<const uint8_t> bytes);

// MD5 over the challenge (4 bytes, little-endian) followed by the password.
std::array<uint8_t, kRelayDigestSize> RelayDigest(uint32_t challenge, std::string_view password);

struct RelayLogin {
  uint32_t challenge = 0;
  std::string user;
  std::array<uint8_t, kRelayDigestSize> digest{};
};
// The 44-byte body; nullopt when the user name does not fit (more than 16 characters).
std::optional<std::array<uint8_t, kRelayLoginBodySize>> EncodeRelayLoginBody(const RelayLogin& login);
Result<RelayLogin> DecodeRelayLoginBody(std::span<const uint8_t> body);

// One slot of the request list: item code, how its text becomes bytes, and the item length.
enum class RelayValueType { HexBytes, HexWords, Text };
struct RelaySlot {
  uint16_t code;
  RelayValueType type;
  int count;        // hex pairs (HexBytes) or 32-bit words (HexWords)
  uint16_t length;  // item length L
};
extern const std::array<RelaySlot, kRelaySlotCount> kRelaySlots;

// A request list: a header entry and records of filled slots (text values), records being
// separated by "NEXT" separators in the encoded form.
struct RelayRequestList {
  uint16_t command = 102;
  uint16_t count = 1;
  uint16_t param2 = 0;
  bool flag = true;
  std::vector<std::array<std::optional<std::string>, kRelaySlotCount>> records;
  int FilledSlots() const;
};

// Whether the list suits its command: 100 needs 8 filled slots, 101 and 102 one, 103 four
// with slots 0 and 4; any other command is refused.
bool CheckRelayList(const RelayRequestList& list);

// The TLV body of a list. Error kNoMemory (-10) when a slot's text does not read as its value
// type (hex pairs, blanks between pairs allowed; a text longer than 1024 bytes).
Result<std::vector<uint8_t>> EncodeRelayBody(const RelayRequestList& list);

// A record of a reply, decoded: the item values one after another in arrival order, each
// taking its item length except 211 and 212, which take 1024 bytes; items 202, 204-209 and
// 210 converted from network order. With the items in slot order the fields below hold.
struct RelayRecord {
  std::array<uint8_t, kRelayRecordData> bytes{};
  std::array<uint8_t, 6> DeviceId() const;  // item 200
  uint32_t Address() const;                 // item 203 (network order in the record)
  std::string AddressText() const;
  uint16_t Port() const;                    // item 207
  std::string Text() const;                 // item 211, up to its NUL
};

// Decodes a reply body (after the head) into its records. Error kReceiveFailed (-15) when an
// item runs past the body or past its record, or the list does not end with code 0.
Result<std::vector<RelayRecord>> DecodeRelayBody(std::span<const uint8_t> body);

// The server side: the items of a request, in order, per record ({code, value bytes}).
struct RelayItem {
  uint16_t code = 0;
  std::vector<uint8_t> value;
};
struct RelayRequestBody {
  uint16_t command = 0, count = 0, param2 = 0, flag = 0;
  std::vector<std::vector<RelayItem>> records;
};
Result<RelayRequestBody> DecodeRelayRequestBody(std::span<const uint8_t> body);
std::vector<uint8_t> EncodeRelayItems(const RelayRequestBody& body);

}  // namespace qv::player
