/*
 * Checks the relay protocol codec on several fronts: the login digest is compared with the openssl
 * tool, and the big-endian login body and head are checked. It also covers the code-length-value
 * request lists built from numbered slots, the decoding of reply items into fixed-layout records,
 * and the parsing and resolving of relay host strings. Reply bodies come from EncodeRelayItems
 * applied to Answer, which fills every slot of kRelaySlots, so each decoded field can be checked
 * against a known value.
 */
#include "player/remote/relay_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/byte_order.h"
#include "common/platform/temp_home.h"
#include "player/remote/relay_lookup.h"

namespace qv::player {
namespace {

// Writes two lower-case hex digits per byte so that digests and encoded bytes can be compared with
// fixed strings.
std::string Hex(std::span<const uint8_t> bytes) {
  std::string s;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

// The digest is MD5 over the challenge's four bytes in little-endian order followed by the
// password. openssl computes it over a file holding the same bytes and prints the hex digest first
// on its line, so only the first 32 characters are compared.
TEST(RelayCodec, DigestMatchesOpenssl) {
  const uint32_t challenge = 0x12345678;
  const platform::test::TempFolder folder("qv-relay-digest");
  const auto path = folder.path() / "input.bin";
  {
    std::ofstream out(path, std::ios::binary);
    const char le[4] = {0x78, 0x56, 0x34, 0x12};  // the challenge in little-endian order
    out.write(le, 4);
    out << kRelayPassword;
  }
  // This test needs the openssl command on the path and a POSIX popen.
  const std::string command = "openssl dgst -md5 -r " + path.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  ::pclose(pipe);
  EXPECT_EQ(Hex(RelayDigest(challenge, kRelayPassword)), std::string(line).substr(0, 32));
}

TEST(RelayCodec, LoginBodyLayout) {
  RelayLogin login{0xA1B2C3D4, "rvs", RelayDigest(0xA1B2C3D4, "tulipox")};
  const auto body = EncodeRelayLoginBody(login);
  ASSERT_TRUE(body);
  // The body is big-endian. The user length 3 sits at byte 8 with the name at 10, and the digest
  // length 16 sits at 13 with the digest at 15, followed by zero padding from byte 31 to the end.
  EXPECT_EQ(LoadU16BE(body->data()), 68);
  EXPECT_EQ(LoadU32BE(body->data() + 4), 0xA1B2C3D4u);
  EXPECT_EQ(LoadU16BE(body->data() + 8), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body->data() + 10), 3), "rvs");
  EXPECT_EQ(LoadU16BE(body->data() + 13), 16);
  EXPECT_TRUE(std::equal(login.digest.begin(), login.digest.end(), body->begin() + 15));
  EXPECT_TRUE(std::all_of(body->begin() + 31, body->end(), [](uint8_t b) { return b == 0; }));
  const auto head = EncodeRelayHead({60, 0, kRelayTypeLogin});
  EXPECT_EQ(Hex(head), "514c4e4b000000010000003c00000001");
  // A 17-character user name is refused.
  EXPECT_FALSE(EncodeRelayLoginBody({1, std::string(17, 'u'), {}}));
}

TEST(RelayCodec, PlayerListEncodesAsTlv) {
  // Each item is a big-endian code and length followed by its value, and a zero code ends the
  // list. The 12 hex digits become six bytes padded to 8 in item 200, and the two numbers become
  // the two bytes of item 204.
  const auto body = EncodeRelayBody(PlayerRelayList("0011223344aa", 2, 2));
  ASSERT_TRUE(body);
  // head: command 102, count 1, parameter 0, flag 1; item 200 (8 bytes); item 204 (2); end.
  EXPECT_EQ(Hex(*body),
            "0066000100000001"
            "00c800080011223344aa0000"
            "00cc00020202"
            "0000");
  // With both numbers 0, only one slot counts as filled.
  EXPECT_EQ(PlayerRelayList("0011223344aa", 0, 0).FilledSlots(), 1);
}

TEST(RelayCodec, SlotValueTypes) {
  RelayRequestList list;
  list.command = 101;
  list.records.emplace_back();
  // A slot index adds to 200, so slot 1 is sent as item 201 and slot 11 as item 211.
  list.records[0][1] = "0102030405060708090a0b0c0d0e0f1011121314";  // five words, each stored LE
  list.records[0][11] = "text";
  auto body = EncodeRelayBody(list);
  ASSERT_TRUE(body);
  EXPECT_EQ(LoadU16BE(body->data() + 8), 201);
  EXPECT_EQ(LoadU16BE(body->data() + 10), 20);
  // The 40 hex digits form five 32-bit words, each stored little-endian, so the first word reads
  // back as 0x01020304 through LoadU32LE.
  EXPECT_EQ(LoadU32LE(body->data() + 12), 0x01020304u);
  // Item 201 takes 4 + 20 bytes, so item 211 starts at 8 + 24 = 32. Its text is padded to 1024
  // bytes, which gives the total of 8 + 24 + 4 + 1024 + 2 including the end code.
  EXPECT_EQ(LoadU16BE(body->data() + 32), 211);
  EXPECT_EQ(LoadU16BE(body->data() + 34), 1024);
  EXPECT_EQ(body->size(), 8u + 24 + 4 + 1024 + 2);
  list.records[0][1] = "01020304";  // too few digits
  // Eight digits cannot fill five words, and the encoder reports this as kNoMemory.
  EXPECT_EQ(EncodeRelayBody(list).error().code, relay_result::kNoMemory);
}

TEST(RelayCodec, CommandChecks) {
  // The player list passes with command 102. Command 103 passes only once slots 2 and 3 are also
  // set, and 100 and 104 fail with these slots.
  RelayRequestList list = PlayerRelayList("0011223344aa", 2, 2);
  EXPECT_TRUE(CheckRelayList(list));
  list.command = 103;  // needs four slots with 0 and 4
  EXPECT_FALSE(CheckRelayList(list));
  list.records[0][2] = "00000000";
  list.records[0][3] = "00000000";
  EXPECT_TRUE(CheckRelayList(list));
  list.command = 100;
  EXPECT_FALSE(CheckRelayList(list));
  list.command = 104;
  EXPECT_FALSE(CheckRelayList(list));
}

// Builds a one-record reply holding every slot of kRelaySlots at its own length. All values are
// zero except the ones checked: a device id byte, address 0x7F000001, the port, the word of item
// 202 and one text character.
RelayRequestBody Answer(uint16_t port) {
  RelayRequestBody body{102, 1, 0, 1, {{}}};
  for (const RelaySlot& slot : kRelaySlots) {
    RelayItem item{slot.code, std::vector<uint8_t>(slot.length, 0)};
    if (slot.code == 200) item.value[0] = 0xAB;
    if (slot.code == 203) StoreU32BE(item.value.data(), 0x7F000001);
    if (slot.code == 207) StoreU16BE(item.value.data(), port);
    if (slot.code == 202) StoreU32BE(item.value.data(), 0x01020304);
    if (slot.code == 211) item.value[0] = 'z';
    body.records[0].push_back(item);
  }
  return body;
}

TEST(RelayCodec, ReplyRecordLayout) {
  auto records = DecodeRelayBody(EncodeRelayItems(Answer(7000)));
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  const RelayRecord& r = (*records)[0];
  EXPECT_EQ(r.DeviceId()[0], 0xAB);
  EXPECT_EQ(r.AddressText(), "127.0.0.1");
  EXPECT_EQ(r.Port(), 7000);
  // Item 202 arrives big-endian and is stored in the record at byte 28.
  EXPECT_EQ(LoadU32LE(r.bytes.data() + 28), 0x01020304u);  // item 202 in host order
  EXPECT_EQ(r.Text(), "z");
}

TEST(RelayCodec, MalformedReplies) {
  auto body = EncodeRelayItems(Answer(1));
  // Dropping the last byte cuts the two-byte end code.
  EXPECT_FALSE(DecodeRelayBody(std::span(body).first(body.size() - 1)));  // no end code
  auto twice = Answer(1);
  twice.records[0].insert(twice.records[0].end(), twice.records[0].begin(), twice.records[0].end());
  EXPECT_FALSE(DecodeRelayBody(EncodeRelayItems(twice)));  // items past the 2100-byte record
  // A 1025-byte value is longer than the 1024 bytes allowed for item 211.
  RelayRequestBody longText{102, 1, 0, 1, {{RelayItem{211, std::vector<uint8_t>(1025)}}}};
  EXPECT_FALSE(DecodeRelayBody(EncodeRelayItems(longText)));
  // The item claims 0xFFFF value bytes, but only two follow.
  uint8_t lying[] = {0, 102, 0, 1, 0, 0, 0, 1, 0, 200, 0xFF, 0xFF, 1, 2};
  EXPECT_FALSE(DecodeRelayBody(lying));
}

TEST(RelayHost, PortAndAddressRules) {
  // Without a port, the default port is used. Port 0 and a port that is not a number are refused.
  EXPECT_EQ(SplitRelayHost("relay.example")->second, kRelayDefaultPort);
  EXPECT_EQ(SplitRelayHost("10.0.0.1:7001")->second, 7001);
  EXPECT_FALSE(SplitRelayHost("10.0.0.1:0"));
  EXPECT_FALSE(SplitRelayHost("10.0.0.1:x"));

  std::vector<std::string> asked;
  // The resolver records every name it is asked for and always fails, which shows which strings
  // were taken as dotted addresses.
  const HostResolver resolver = [&](std::string_view name) -> Result<uint32_t> {
    asked.emplace_back(name);
    return MakeError(-1, "no such host");
  };
  // A valid dotted address is parsed without the resolver, with each part becoming one byte and
  // the first part highest.
  EXPECT_EQ(*ResolveRelayHost("192.168.1.30", resolver), 0xC0A8011Eu);
  EXPECT_TRUE(asked.empty());
  // A part over 255, three or five parts, or letters all send the string to the resolver, which
  // fails.
  for (const char* name : {"192.168.1.300", "1.2.3", "1.2.3.4.5", "host10"}) {
    EXPECT_FALSE(ResolveRelayHost(name, resolver)) << name;
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), name);  // taken as a name, not an address
  }
}

}  // namespace
}  // namespace qv::player
