/*
 * Encodes and decodes the QLNK relay's messages: the 16-byte head, the 44-byte login body with its
 * MD5 digest, and the item lists of requests and replies. A client request starts as text per slot
 * in a RelayRequestList. EncodeRelayBody turns each filled slot into bytes through SlotValue,
 * using that slot's entry in kRelaySlots, and emits code, length and value big-endian. A reply
 * goes through DecodeRelayRequestBody into raw items per record. LayOut then packs each record's
 * items into the fixed 2100-byte RelayRecord, whose accessors read fixed offsets.
 * DecodeRelayRequestBody and EncodeRelayItems also serve the server side.
 */
#include "player/remote/relay_codec.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/byte_order.h"
#include "player/remote/socket_connection.h"

namespace qv::player {
namespace {

// Four big-endian uint16 values come before the first item: command, count, second parameter,
// flag.
constexpr std::size_t kBodyHeadSize = 8;
constexpr uint16_t kLoginMagic = 68;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly `count` two-digit hex pairs (blanks allowed between pairs, nothing else).
std::optional<std::vector<uint8_t>> HexPairs(std::string_view text, int count) {
  // Example with count 2: "01 2a", "012a" and " 01 2a " all give {0x01, 0x2a}; "0 1 2a" fails
  // because a blank may not split a pair, and "01 2a 3b" fails because text remains.
  std::vector<uint8_t> out;
  std::size_t i = 0;
  while (static_cast<int>(out.size()) < count) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i + 2 > text.size()) return std::nullopt;
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    i += 2;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return std::nullopt;
  return out;
}

// The value bytes of one slot (L bytes), or nullopt when its text does not read.
std::optional<std::vector<uint8_t>> SlotValue(const RelaySlot& slot, std::string_view text) {
  // The value always has the slot's length L, zero-filled past what the text supplies; e.g. slot
  // 200 reads 6 pairs into an 8-byte value whose last 2 bytes stay zero.
  std::vector<uint8_t> value(slot.length, 0);
  if (slot.type == RelayValueType::Text) {
    // A text is copied unchanged, so 10 bytes of text fill 10 of the 1024 bytes.
    if (text.size() > slot.length) return std::nullopt;
    std::memcpy(value.data(), text.data(), text.size());
    return value;
  }
  // HexWords takes 8 hex digits per word: slot 201 needs 5 × 4 = 20 pairs, filling all 20 bytes.
  const int pairs = slot.type == RelayValueType::HexWords ? slot.count * 4 : slot.count;
  const auto bytes = HexPairs(text, pairs);
  if (!bytes) return std::nullopt;
  if (slot.type == RelayValueType::HexBytes) {
    std::copy(bytes->begin(), bytes->end(), value.begin());
  } else {  // each 8-digit word as a number, stored little-endian
    // Example: the word text "00000102" is the number 258 and is stored as 02 01 00 00.
    for (int w = 0; w < slot.count; ++w)
      StoreU32LE(value.data() + 4 * w, LoadU32BE(bytes->data() + 4 * w));
  }
  return value;
}

// Writes `v` big-endian, high byte first.
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// These are the item codes whose 2- or 4-byte values arrive big-endian and are stored
// little-endian by LayOut; 203 is not among them, so Address reads its bytes big-endian.
bool ConvertsToHostOrder(uint16_t code) { return code == 202 || code == 210 || (code >= 204 && code <= 209); }

// Lays one record's items out as the fixed record; false when they do not fit.
bool LayOut(const std::vector<RelayItem>& items, RelayRecord& record) {
  // With each item present once in slot order, the offsets are: 200 at 0 (8 bytes), 201 at 8 (20),
  // 202 at 28, 203 at 32, 204-209 at 36-46 two bytes each (207 at 42), 210 at 48, 211 at 52 and
  // 212 at 1076, ending exactly at 2100.
  std::size_t pos = 0;
  for (const RelayItem& item : items) {
    const bool text = item.code == 211 || item.code == 212;
    // A text item always advances 1024 bytes whatever its length, so a short 211 still leaves 212
    // at its fixed offset; a text item longer than 1024 is refused.
    const std::size_t take = text ? kRelayTextSize : item.value.size();
    if (item.value.size() > take || !Fits(kRelayRecordData, pos, take)) return false;
    uint8_t* out = record.bytes.data() + pos;
    // A converted code whose value is neither 2 nor 4 bytes is copied as it came.
    if (ConvertsToHostOrder(item.code) && item.value.size() == 4)
      StoreU32LE(out, LoadU32BE(item.value.data()));
    else if (ConvertsToHostOrder(item.code) && item.value.size() == 2)
      StoreU16LE(out, LoadU16BE(item.value.data()));
    else
      std::copy(item.value.begin(), item.value.end(), out);
    pos += take;
  }
  return true;
}

}  // namespace

const std::array<RelaySlot, kRelaySlotCount> kRelaySlots = {{
    {200, RelayValueType::HexBytes, 6, 8},
    {201, RelayValueType::HexWords, 5, 20},
    {202, RelayValueType::HexBytes, 4, 4},
    {203, RelayValueType::HexBytes, 4, 4},
    {204, RelayValueType::HexBytes, 2, 2},
    {205, RelayValueType::HexBytes, 2, 2},
    {206, RelayValueType::HexBytes, 2, 2},
    {207, RelayValueType::HexBytes, 2, 2},
    {208, RelayValueType::HexBytes, 2, 2},
    {209, RelayValueType::HexBytes, 2, 2},
    {210, RelayValueType::HexBytes, 4, 4},
    {211, RelayValueType::Text, 0, 1024},
    {212, RelayValueType::Text, 0, 1024},
}};

std::array<uint8_t, kRelayHeadSize> EncodeRelayHead(const RelayHead& head) {
  // Bytes 4 to 7 hold the fixed words 0 and 1; the status goes in as its 16-bit pattern.
  std::array<uint8_t, kRelayHeadSize> b{'Q', 'L', 'N', 'K'};
  StoreU16BE(b.data() + 4, 0);
  StoreU16BE(b.data() + 6, 1);
  StoreU32BE(b.data() + 8, head.totalLength);
  StoreU16BE(b.data() + 12, static_cast<uint16_t>(head.status));
  StoreU16BE(b.data() + 14, head.type);
  return b;
}

std::optional<RelayHead> DecodeRelayHead(std::span<const uint8_t> bytes) {
  // Only the size and the "QLNK" tag are checked; the two fixed words are not compared and the
  // total length is passed on as read.
  if (bytes.size() < kRelayHeadSize || std::memcmp(bytes.data(), "QLNK", 4) != 0) return std::nullopt;
  return RelayHead{LoadU32BE(bytes.data() + 8), static_cast<int16_t>(LoadU16BE(bytes.data() + 12)),
                   LoadU16BE(bytes.data() + 14)};
}

std::array<uint8_t, kRelayDigestSize> RelayDigest(uint32_t challenge, std::string_view password) {
  uint8_t le[4];
  // The challenge is hashed as its 4 little-endian bytes: 0x12345678 goes in as 78 56 34 12.
  StoreU32LE(le, challenge);
  std::array<uint8_t, kRelayDigestSize> digest{};
  // The unique_ptr frees the context on every path, the failure path included.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), le, sizeof le) != 1 ||
      EVP_DigestUpdate(ctx.get(), password.data(), password.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != kRelayDigestSize)
    digest.fill(0);  // no digest matches all zero bytes, so the relay refuses the login
  return digest;
}

std::optional<std::array<uint8_t, kRelayLoginBodySize>> EncodeRelayLoginBody(const RelayLogin& login) {
  const std::size_t n = login.user.size();
  // The fixed words take 12 bytes and the digest 16, which leaves 16 for the user: a 16-character
  // name fills the 44 bytes exactly, and a 17-character one is refused.
  if (12 + n + kRelayDigestSize > kRelayLoginBodySize) return std::nullopt;
  std::array<uint8_t, kRelayLoginBodySize> b{};
  StoreU16BE(b.data(), kLoginMagic);
  StoreU32BE(b.data() + 4, login.challenge);
  StoreU16BE(b.data() + 8, static_cast<uint16_t>(n));
  std::memcpy(b.data() + 10, login.user.data(), n);
  // The digest length follows the name directly, so its offset moves with n; e.g. n = 5 puts it at
  // 15 and the digest at 17.
  StoreU16BE(b.data() + 10 + n, kRelayDigestSize);
  std::copy(login.digest.begin(), login.digest.end(), b.begin() + static_cast<std::ptrdiff_t>(12 + n));
  return b;
}

Result<RelayLogin> DecodeRelayLoginBody(std::span<const uint8_t> body) {
  const auto n = ReadU16BE(body, 8);
  // n comes from bytes 8 and 9; the size test covers the name, the length word and the digest
  // before any of them is read.
  if (!n || 12u + *n + kRelayDigestSize > body.size()) return MakeError(-1, "relay login body cut short");
  RelayLogin login;
  login.challenge = LoadU32BE(body.data() + 4);
  login.user.assign(reinterpret_cast<const char*>(body.data() + 10), *n);
  if (LoadU16BE(body.data() + 10 + *n) != kRelayDigestSize) return MakeError(-1, "relay login digest length is not 16");
  std::copy_n(body.begin() + 12 + *n, kRelayDigestSize, login.digest.begin());
  return login;
}

int RelayRequestList::FilledSlots() const {
  int filled = 0;
  // Counts filled slots across all records, not only the first.
  for (const auto& record : records)
    for (const auto& slot : record) filled += slot ? 1 : 0;
  return filled;
}

bool CheckRelayList(const RelayRequestList& list) {
  const int filled = list.FilledSlots();
  switch (list.command) {
    case 100: return filled >= 8;
    case 101:
    case 102: return filled >= 1;
    // Slots 0 and 4 are items 200 and 204, checked in the first record.
    case 103: return filled >= 4 && !list.records.empty() && list.records[0][0] && list.records[0][4];
    default: return false;
  }
}

Result<std::vector<uint8_t>> EncodeRelayBody(const RelayRequestList& list) {
  std::vector<uint8_t> b;
  PutU16(b, list.command);
  PutU16(b, list.count);
  PutU16(b, list.param2);
  // Command 100 always sends flag 0; other commands send 1 only when `flag` is set.
  PutU16(b, list.command != 100 && list.flag ? 1 : 0);
  for (std::size_t r = 0; r < list.records.size(); ++r) {
    // The separator 255 goes between records only, never before the first or after the last.
    if (r > 0) PutU16(b, kRelayItemNext);
    for (int s = 0; s < kRelaySlotCount; ++s) {
      const auto& text = list.records[r][static_cast<std::size_t>(s)];
      // Empty slots are left out, so within a record the items follow slot order.
      if (!text) continue;
      const RelaySlot& slot = kRelaySlots[static_cast<std::size_t>(s)];
      const auto value = SlotValue(slot, *text);
      if (!value) return MakeError(relay_result::kNoMemory, "relay item " + std::to_string(slot.code) + " does not read as its value");
      PutU16(b, slot.code);
      PutU16(b, slot.length);
      b.insert(b.end(), value->begin(), value->end());
    }
  }
  // Example: PlayerRelayList with only a relay id gives 8 head bytes, item 200 as 4 + 8 bytes, and
  // the end code, 22 bytes in all.
  PutU16(b, kRelayItemEnd);
  return b;
}

Result<RelayRequestBody> DecodeRelayRequestBody(std::span<const uint8_t> body) {
  const auto bad = [](const char* what) { return MakeError(relay_result::kReceiveFailed, what); };
  if (body.size() < kBodyHeadSize) return bad("relay body shorter than its head");
  RelayRequestBody out{LoadU16BE(body.data()), LoadU16BE(body.data() + 2), LoadU16BE(body.data() + 4),
                       LoadU16BE(body.data() + 6), {}};
  // One record is open from the start, so items before the first separator land in record 0; each
  // separator opens another, even if it stays empty.
  out.records.emplace_back();
  std::size_t pos = kBodyHeadSize;
  for (;;) {
    // The end code 0 and the separator 255 carry no length word; every other code must be followed
    // by a length and that many bytes.
    const auto code = ReadU16BE(body, pos);
    if (!code) return bad("relay item list does not end");
    pos += 2;
    // Bytes after the end code are ignored.
    if (*code == kRelayItemEnd) return out;
    if (*code == kRelayItemNext) {
      out.records.emplace_back();
      continue;
    }
    const auto length = ReadU16BE(body, pos);
    if (!length || !Fits(body.size(), pos + 2, *length)) return bad("relay item runs past the body");
    pos += 2;
    out.records.back().push_back(RelayItem{*code, std::vector<uint8_t>(body.begin() + static_cast<std::ptrdiff_t>(pos),
                                                                      body.begin() + static_cast<std::ptrdiff_t>(pos + *length))});
    pos += *length;
  }
}

std::vector<uint8_t> EncodeRelayItems(const RelayRequestBody& body) {
  std::vector<uint8_t> b;
  // Writes the four header words as given, the flag included.
  for (uint16_t v : {body.command, body.count, body.param2, body.flag}) PutU16(b, v);
  for (std::size_t r = 0; r < body.records.size(); ++r) {
    if (r > 0) PutU16(b, kRelayItemNext);
    for (const RelayItem& item : body.records[r]) {
      PutU16(b, item.code);
      // The length is the value's size cut to 16 bits.
      PutU16(b, static_cast<uint16_t>(item.value.size()));
      b.insert(b.end(), item.value.begin(), item.value.end());
    }
  }
  PutU16(b, kRelayItemEnd);
  return b;
}

Result<std::vector<RelayRecord>> DecodeRelayBody(std::span<const uint8_t> body) {
  auto parsed = DecodeRelayRequestBody(body);
  if (!parsed) return parsed.error();
  std::vector<RelayRecord> records;
  for (const auto& items : parsed->records) {
    // A record with no items, e.g. between two separators in a row, yields no RelayRecord.
    if (items.empty()) continue;
    RelayRecord record;
    if (!LayOut(items, record)) return MakeError(relay_result::kReceiveFailed, "relay record larger than 2100 bytes");
    records.push_back(record);
  }
  return records;
}

std::array<uint8_t, 6> RelayRecord::DeviceId() const {
  std::array<uint8_t, 6> id{};
  // The first 6 of item 200's 8 bytes.
  std::copy_n(bytes.begin(), 6, id.begin());
  return id;
}

uint32_t RelayRecord::Address() const { return LoadU32BE(bytes.data() + 32); }
std::string RelayRecord::AddressText() const { return Ipv4Text(Address()); }
// LayOut stored item 207 little-endian, so it is read that way.
uint16_t RelayRecord::Port() const { return LoadU16LE(bytes.data() + 42); }

std::string RelayRecord::Text() const {
  // Item 211 starts at 52; the text ends at its first NUL or after 1024 bytes.
  const auto* p = reinterpret_cast<const char*>(bytes.data() + 52);
  return std::string(p, std::find(p, p + kRelayTextSize, '\0'));
}

}  // namespace qv::player
