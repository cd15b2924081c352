/*
 * Checks the byte layouts of the login, search and record requests and of the configuration and
 * search replies. Each test encodes a value, reads fields back at fixed offsets with the
 * little-endian loaders and decodes it again. It then gives sizes or counts past the limits so
 * that encoding or decoding refuses them. The tests share no state, and each builds its own
 * buffers.
 */
#include "player/remote/nip_messages.h"

#include <gtest/gtest.h>

#include "common/byte_order.h"
#include "player/remote/config_reply.h"
#include "player/remote/search_reply.h"

namespace qv::player {
namespace {

TEST(NipMessages, LoginRequestLayoutAndLimits) {
  // A 31-character password is the longest accepted, because with its terminator it fills a
  // 32-byte field.
  const auto b = EncodeLoginRequest("admin", std::string(31, 'p'));
  ASSERT_TRUE(b);
  // The first word is the message code and the second is the total length, which is 80 bytes for a
  // login.
  EXPECT_EQ(LoadU32LE(b->data()), nip_code::kLogin);
  EXPECT_EQ(LoadU32LE(b->data() + 4), 80u);
  // Only the user and password are given, so the encoder fills the words at 8 and 10 itself.
  EXPECT_EQ(LoadU16LE(b->data() + 8), 3);
  EXPECT_EQ(LoadU16LE(b->data() + 10), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data() + 12)), "admin");
  // The password field starts at 12 + 32 = 44, after the 32-byte user field. The byte after 31
  // password characters is therefore the terminator.
  EXPECT_EQ((*b)[44 + 31], 0);  // the terminator still fits
  const auto back = DecodeLoginRequest(*b);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->password, std::string(31, 'p'));
  // A 32-character user or password leaves no room for the terminator, so encoding returns an
  // empty result.
  EXPECT_FALSE(EncodeLoginRequest(std::string(32, 'u'), "p"));
  EXPECT_FALSE(EncodeLoginRequest("u", std::string(32, 'p')));
}

TEST(NipMessages, ContinuedSearchWithTwoConditionsIs512Bytes) {
  std::vector<uint8_t> conditions(2 * kConditionSize, 0xAB);
  // Passing a last item from an earlier batch makes this a continued search.
  PlayItem last{1, 2, 0, 1000, 0, 7, 0x02000005u, 4096};
  const auto b = EncodeSearchRequest(conditions, 500, 3, &last);
  ASSERT_TRUE(b);
  // The 512 bytes are 20 head bytes, 24 for the last item, 4 for the condition count and 2 × 232
  // for the conditions.
  ASSERT_EQ(b->size(), 512u);
  EXPECT_EQ(LoadU32LE(b->data()), nip_code::kContinuedSearch);
  EXPECT_EQ(LoadU32LE(b->data() + 4), 512u);
  EXPECT_EQ(LoadU32LE(b->data() + 12), 500u);
  EXPECT_EQ(LoadU32LE(b->data() + 16), 3u);
  // The last item is copied whole at byte 20, so the condition count lands at 44 and the
  // conditions start at 48.
  EXPECT_EQ(DecodePlayItem(b->data() + 20), last);
  EXPECT_EQ(LoadU32LE(b->data() + 44), 2u);
  EXPECT_EQ((*b)[48], 0xAB);
  const auto back = DecodeSearchRequest(*b);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->continued);
  EXPECT_EQ(back->last, last);
  EXPECT_EQ(back->conditions.size(), 2u);
}

TEST(NipMessages, FirstSearchAndItsLimits) {
  std::vector<uint8_t> one(kConditionSize);
  // Without a last item the request is a plain search: the count is at byte 16 and the conditions
  // follow the 20-byte head directly.
  const auto b = EncodeSearchRequest(one, 500, -1, nullptr);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size(), 20 + 232u);
  EXPECT_EQ(LoadU32LE(b->data()), nip_code::kSearch);
  EXPECT_EQ(LoadU32LE(b->data() + 16), 1u);
  // Conditions must come in whole 232-byte blocks, and 17 blocks are refused as well.
  EXPECT_FALSE(EncodeSearchRequest(std::vector<uint8_t>(231), 500, -1, nullptr));
  EXPECT_FALSE(EncodeSearchRequest(std::vector<uint8_t>(17 * kConditionSize), 500, -1, nullptr));
  auto lying = *b;
  // The decoder checks the count against the bytes that follow. A count of 2 needs 464 condition
  // bytes, but only 232 are there.
  StoreU32LE(lying.data() + 16, 2);  // counts two conditions, holds one
  EXPECT_FALSE(DecodeSearchRequest(lying));
}

TEST(NipMessages, RecordRequestByMediaType) {
  PlayItem item;
  item.fileId = 0x03000012;
  item.offset = 777;
  // With the default media type the request reads an image and is 36 bytes long.
  const auto image = EncodeRecordRequest(item);
  ASSERT_TRUE(image);
  EXPECT_EQ(LoadU32LE(image->data()), nip_code::kReadImage);
  EXPECT_EQ(LoadU32LE(image->data() + 4), 36u);
  item.mediaType = kMediaEvent;
  EXPECT_EQ(LoadU32LE(EncodeRecordRequest(item)->data()), nip_code::kReadEvent);
  // Media type 2 maps to no request code, so encoding fails.
  item.mediaType = 2;
  EXPECT_FALSE(EncodeRecordRequest(item));
}

TEST(NipMessages, LoginStatuses) {
  // Statuses 0 and 2 refuse the login, and every other value tried, up to 99, accepts it.
  EXPECT_FALSE(LoginAccepted(0));
  EXPECT_TRUE(LoginAccepted(1));
  EXPECT_FALSE(LoginAccepted(2));
  EXPECT_TRUE(LoginAccepted(3));
  EXPECT_TRUE(LoginAccepted(99));
}

TEST(ConfigReply, RecordsAndCameraOffsets) {
  ConfigReply reply;
  reply.head.major = 2;
  reply.replyValue = 5;
  reply.records.resize(2);
  reply.records[0].SetSiteId(7);
  reply.records[0].SetName("Gate");
  reply.records[0].SetModelCode(0x0083);
  reply.records[0].SetAddress(0xC0A80001);
  // Camera 6's entry sits 138 − 28 = 110 bytes after camera 1's, so each camera entry takes 22
  // bytes, and its name starts 2 bytes in.
  reply.records[0].SetCamera(1, 1, "First");
  reply.records[0].SetCamera(6, 1, "Sixth");
  const auto bytes = EncodeConfigReply(reply);
  // The reply is a 36-byte head followed by 160 bytes for each record.
  ASSERT_EQ(bytes.size(), 36 + 2 * 160u);
  const uint8_t* r0 = bytes.data() + 36;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r0 + 28 + 2)), "First");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r0 + 138 + 2)), "Sixth");
  auto back = DecodeConfigReply(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->head.major, 2);
  EXPECT_EQ(back->replyValue, 5u);
  // The highest byte of 0xC0A80001 becomes the first dotted part.
  EXPECT_EQ(back->records[0].AddressText(), "192.168.0.1");
  const auto six = back->records[0].CameraBytes(6);
  ASSERT_TRUE(six);
  EXPECT_TRUE(std::equal(six->begin(), six->end(), r0 + 138));
  // Camera numbers 0 and 7 fall outside the record, so they give no bytes.
  EXPECT_FALSE(back->records[0].CameraBytes(7));
  EXPECT_FALSE(back->records[0].CameraBytes(0));
}

TEST(ConfigReply, CountsMustMatchTheReply) {
  ConfigReply reply;
  reply.records.resize(1);
  auto bytes = EncodeConfigReply(reply);
  // The record count at byte 32 must match the records that follow. A count of 2 with one record
  // fails with code -3.
  StoreU32LE(bytes.data() + 32, 2);
  EXPECT_EQ(DecodeConfigReply(bytes).error().code, -3);
  StoreU32LE(bytes.data() + 32, 0xFFFFFFFF);
  EXPECT_FALSE(DecodeConfigReply(bytes));
  StoreU32LE(bytes.data() + 32, 0);
  EXPECT_TRUE(DecodeConfigReply(bytes));  // N = 0 is usable
  // 35 bytes is one byte short of the 36-byte head.
  EXPECT_FALSE(DecodeConfigReply(std::span(bytes).first(35)));
}

// The head is 16 bytes: the total length is at 4 and a signed count at 12. Each item takes 24
// bytes, so a count n needs a total of 16 + 24n, while 0 and -1024 carry no items.
TEST(SearchReply, HeadChecks) {
  struct Case {
    uint32_t total;
    int32_t count;
    bool ok;
  } cases[] = {
      {16, 0, true},                // finished
      {16, -1024, true},            // empty batch
      {16 + 24 * 500, 500, true},   // the most the player asks for
      {16 + 24 * 501, 501, false},  // more than its buffer holds
      {16 + 24, 2, false},          // count and length disagree
      {12, 0, false},               // shorter than the head
  };
  for (const Case& c : cases) {
    uint8_t head[16] = {};
    StoreU32LE(head + 4, c.total);
    // The cast stores a negative count such as -1024 as its two's-complement bit pattern.
    StoreU32LE(head + 12, static_cast<uint32_t>(c.count));
    EXPECT_EQ(DecodeSearchReplyHead(head).ok(), c.ok) << c.total << " " << c.count;
  }
}

}  // namespace
}  // namespace qv::player
