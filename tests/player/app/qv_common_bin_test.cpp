/*
 * Tests DecodeQvCommon on built files. Each file has a head of kQvCommonHeadSize bytes with the
 * record count at byte 8, then fixed-size records holding the server id at 0, the model code at 2,
 * a number at 96 and text at 100. The file is refused as a whole when any record fails: an unknown
 * model, an id outside 0-255, a short record, or a count of 257.
 */
#include "player/app/qv_common_bin.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/byte_order.h"

namespace qv::player {
namespace {

// The table has a single model, 0x04, with 4 cameras. Model 0x05 is therefore unknown.
ModelTable Models() {
  ModelTable t;
  t.entries.resize(1);
  t.entries[0].code = 0x04;
  t.entries[0].cameras = 4;
  return t;
}

// Bytes not set here stay zero, including the rest of the text field after "site text".
std::vector<uint8_t> File(std::initializer_list<std::pair<uint16_t, uint16_t>> records) {
  std::vector<uint8_t> b(kQvCommonHeadSize + records.size() * kQvCommonRecordSize);
  StoreU32LE(b.data() + 8, static_cast<uint32_t>(records.size()));
  std::size_t at = kQvCommonHeadSize;
  for (const auto& [id, model] : records) {
    StoreU16LE(b.data() + at, id);
    StoreU16LE(b.data() + at + 2, model);
    StoreU32LE(b.data() + at + 96, 77);
    std::memcpy(b.data() + at + 100, "site text", 9);
    at += kQvCommonRecordSize;
  }
  return b;
}

TEST(QvCommonBin, ReadsRecords) {
  const auto r = DecodeQvCommon(File({{3, 0x04}, {200, 0x0204}}), Models());
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].serverId, 3);
  EXPECT_EQ((*r)[0].value96, 77);
  EXPECT_EQ((*r)[0].text100, "site text");
  EXPECT_EQ((*r)[1].modelCode, 0x0204);  // looked up as 0x04
}

TEST(QvCommonBin, WholeSourceFails) {
  EXPECT_FALSE(DecodeQvCommon(File({{3, 0x04}, {4, 0x05}}), Models()));  // unknown model
  // A server id of 256 is one past the highest accepted slot.
  EXPECT_FALSE(DecodeQvCommon(File({{256, 0x04}}), Models()));           // slot outside 0-255
  auto shortRecord = File({{3, 0x04}});
  shortRecord.pop_back();
  EXPECT_FALSE(DecodeQvCommon(shortRecord, Models()));
  auto tooMany = File({});
  // A count of 257 with no records behind it is refused.
  StoreU32LE(tooMany.data() + 8, 257);
  EXPECT_FALSE(DecodeQvCommon(tooMany, Models()));
  EXPECT_TRUE(DecodeQvCommon(File({}), Models()));  // no servers is a valid store
}

}  // namespace
}  // namespace qv::player
