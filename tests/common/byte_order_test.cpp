/*
 * Checks the bounds-checked big- and little-endian readers and writers on fixed arrays: values in
 * both orders, round trips, and refusal of any field that would run past the buffer.
 */
#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace qv {
namespace {

TEST(ByteOrder, ReadsBothOrders) {
  const std::array<uint8_t, 8> b{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(ReadU16BE(b, 0), 0x0102);
  EXPECT_EQ(ReadU16LE(b, 0), 0x0201);
  EXPECT_EQ(ReadU32BE(b, 4), 0x05060708u);
  EXPECT_EQ(ReadU32LE(b, 4), 0x08070605u);
  EXPECT_EQ(ReadU64BE(b, 0), 0x0102030405060708ull);
  EXPECT_EQ(ReadU64LE(b, 0), 0x0807060504030201ull);
}

TEST(ByteOrder, WritesRoundTrip) {
  std::array<uint8_t, 8> b{};
  ASSERT_TRUE(WriteU64BE(b, 0, 0x1122334455667788ull));
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(ReadU64BE(b, 0), 0x1122334455667788ull);
  ASSERT_TRUE(WriteU32LE(b, 4, 0xA1B2C3D4u));
  EXPECT_EQ(b[4], 0xD4);
  EXPECT_EQ(ReadU32LE(b, 4), 0xA1B2C3D4u);
  ASSERT_TRUE(WriteU16BE(b, 6, 0xBEEF));
  EXPECT_EQ(ReadU16BE(b, 6), 0xBEEF);
}

TEST(ByteOrder, RefusesFieldsOutsideTheBuffer) {
  std::array<uint8_t, 4> b{1, 2, 3, 4};
  const std::span<const uint8_t> c(b);
  EXPECT_FALSE(ReadU16BE(c, 3));
  EXPECT_FALSE(ReadU32LE(c, 1));
  EXPECT_FALSE(ReadU64BE(c, 0));
  EXPECT_FALSE(ReadU8(c, 4));
  // With the largest size_t, offset plus two wraps around to 1, which would pass a plain
  // comparison against 4; the read must still be refused.
  EXPECT_FALSE(ReadU16LE(c, std::numeric_limits<std::size_t>::max()));  // no wrap-around
  // This write asks for bytes 2 to 5 of a 4-byte array.
  EXPECT_FALSE(WriteU32BE(b, 2, 0xFFFFFFFFu));
  EXPECT_EQ(b, (std::array<uint8_t, 4>{1, 2, 3, 4}));  // nothing touched
  // A field that ends exactly at the end of the buffer is accepted.
  EXPECT_TRUE(ReadU32BE(c, 0));
}

}  // namespace
}  // namespace qv
