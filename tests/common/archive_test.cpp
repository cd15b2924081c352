// The archive codec: the three length forms of a string, and lengths that lie about the file.
#include "common/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

// Lengths below 255 take one byte. From 255 on, a 0xFF marker and a 16-bit little-endian length
// follow, so 255 is FF FF 00. 0xFFFE needs FF FF FF followed by a 32-bit length.
TEST(Archive, StringLengthForms) {
  struct Case {
    std::size_t length;
    std::vector<uint8_t> prefix;
  } cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    ArchiveWriter w;
    w.String(std::string(c.length, 'x'));
    const auto& b = w.bytes();
    ASSERT_EQ(b.size(), c.prefix.size() + c.length) << c.length;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin())) << c.length;
    ArchiveReader r(b);
    std::string s;
    ASSERT_TRUE(r.String(s)) << c.length;
    EXPECT_EQ(s.size(), c.length);
    // The reader must consume exactly the prefix and the characters, and nothing more.
    EXPECT_EQ(r.remaining(), 0u);
  }
}

// Each case must fail on the length itself. The 32-bit length far exceeds the single byte after
// it, the 16-bit one asks for 256 bytes, and the cut case leaves only one of the length's two
// bytes.
TEST(Archive, LyingLengthFailsWithoutReading) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } const cases[] = {
      {"32-bit length beyond the file", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
      {"16-bit length beyond the file", {0xFF, 0x00, 0x01, 'a'}},
      {"wide-character marker", {0xFF, 0xFE, 0xFF, 'a', 0}},
      {"cut inside the length", {0xFF, 0x01}},
  };
  for (const Case& c : cases) {
    ArchiveReader r(c.bytes);
    std::string s;
    EXPECT_FALSE(r.String(s)) << c.what;
    EXPECT_TRUE(r.failed()) << c.what;
    EXPECT_FALSE(r.error().empty()) << c.what;
    int32_t v = 0;
    EXPECT_FALSE(r.I32(v)) << c.what;  // every later read fails too
  }
}

}  // namespace
}  // namespace qv
