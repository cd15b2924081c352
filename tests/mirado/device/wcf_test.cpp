// The settings file: its defaults byte for byte, the repair of a file of the wrong length, the
// values this control keeps in it, and the saving (atomic, 0600 once it holds a login).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/byte_order.h"
#include "common/platform/atomic_file.h"
#include "mirado/device/wcf.h"
#include "net_test_support.h"

namespace qv::device {
namespace {

// Reads a little-endian 32-bit word at a byte offset.
uint32_t U32(const std::vector<uint8_t>& b, std::size_t at) { return LoadU32LE(b.data() + at); }

// Reads a NUL-terminated text starting at the offset, so a zero byte must follow within the
// buffer.
std::string Text(const std::vector<uint8_t>& b, std::size_t at) { return reinterpret_cast<const char*>(b.data() + at); }

// The default file is 2692 bytes long. It opens with six 56-byte camera records. At byte 336 a
// server section begins: a word at +4, three 64-byte texts at +8, +72 and +136, six 148-byte
// entries from +200, six 168-byte entries from +1088, and six 20-byte entries from +2096. The
// file's last 20 bytes repeat the 20-byte entry pattern.
TEST(Wcf, DefaultsByteForByte) {
  const auto b = WcfDefaults();
  ASSERT_EQ(b.size(), 2692u);
  for (std::size_t c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const std::size_t r = c * 56;
    EXPECT_EQ(b[r], 1);
    EXPECT_EQ(b[r + 1], 0);
    const std::pair<std::size_t, uint32_t> words[] = {{4, 0},   {8, 15},  {12, 0}, {16, 0}, {20, 100}, {24, 100},
                                                      {28, 0},  {32, 0},  {36, 0}, {40, 1}};
    for (auto [at, v] : words) EXPECT_EQ(U32(b, r + at), v) << at;
    for (std::size_t i = 44; i < 56; ++i) EXPECT_EQ(b[r + i], 0) << i;
  }
  const std::size_t s = 336;
  EXPECT_EQ(b[s], 1);
  EXPECT_EQ(b[s + 1], 0);
  EXPECT_EQ(U32(b, s + 4), 600u);
  for (std::size_t at : {8u, 72u, 136u}) {
    EXPECT_EQ(Text(b, s + at), "null");
    for (std::size_t i = 4; i < 64; ++i) EXPECT_EQ(b[s + at + i], 0);
  }
  for (std::size_t e = 0; e < 6; ++e) {
    const std::size_t a = s + 200 + e * 148;
    EXPECT_EQ(U32(b, a), 0u);
    for (std::size_t i = 4; i < 20; ++i) EXPECT_EQ(b[a + i], 0);
    EXPECT_EQ(Text(b, a + 20), "[][]");
    const std::size_t k = s + 1088 + e * 168;
    const uint32_t words[] = {0, 59, 0, 23, 1, 31, 1, 12, 127};
    for (std::size_t w = 0; w < 9; ++w) EXPECT_EQ(U32(b, k + 4 * w), words[w]) << w;
    EXPECT_EQ(b[k + 36], 1);
    EXPECT_EQ(Text(b, k + 40), "[Sun,Mon,Tue,Wen,Thu,Fri,Sat][1~31][00:00~23:59][Jan~Dec]");
    const std::size_t m = s + 2096 + e * 20;
    EXPECT_EQ(U32(b, m), 0x80000000u);
    EXPECT_EQ(U32(b, m + 4), 0x80000000u);
    for (std::size_t i = 8; i < 20; ++i) EXPECT_EQ(b[m + i], 0);
  }
  EXPECT_EQ(U32(b, 2692 - 20), 0x80000000u);
  EXPECT_EQ(U32(b, 2692 - 16), 0x80000000u);
  for (std::size_t i = 2692 - 12; i < 2692; ++i) EXPECT_EQ(b[i], 0);
}

// A byte this control does not use, at server offset +4, survives FromBytes, the edits and
// bytes(), and the length stays 2692. Setting a login makes holdsCredentials true. Unedited
// cameras still read as the default.
TEST(Wcf, ValuesRoundTripAndForeignBytesSurvive) {
  auto bytes = WcfDefaults();
  bytes[336 + 4] = 0x2C;  // a value this control does not use
  WcfFile f = WcfFile::FromBytes(bytes);
  EXPECT_FALSE(f.repaired());
  EXPECT_EQ(f.camera(0), WcfCamera{});
  WcfCamera c;
  c.mirrorH = true;
  c.timePosition = 2;
  c.ptz = {12, 2, 9};
  f.SetCamera(3, c);
  f.SetServer({"root", "pw", ""});
  const WcfFile again = WcfFile::FromBytes(f.bytes());
  EXPECT_EQ(again.camera(3), c);
  EXPECT_EQ(again.camera(2), WcfCamera{});
  EXPECT_EQ(again.server(), (WcfServer{"root", "pw", ""}));
  EXPECT_TRUE(again.holdsCredentials());
  EXPECT_EQ(again.bytes()[336 + 4], 0x2C);
  EXPECT_EQ(again.bytes().size(), 2692u);
  // Nonsense weights read as the defaults.
  auto bad = WcfDefaults();
  // Offsets 4 and 8 of camera 0 get 9 and 90. The reader turns these back into the default camera
  // rather than keeping them.
  StoreU32LE(bad.data() + 8, 90);
  StoreU32LE(bad.data() + 4, 9);
  EXPECT_EQ(WcfFile::FromBytes(bad).camera(0), WcfCamera{});
}

// Lengths 0, 100, and one byte on either side of 2692 are all rewritten with the defaults on open
// and flagged as repaired. The check reads the file on disk, not just the object.
TEST(Wcf, WrongLengthIsRepairedOnOpen) {
  net::test::TempDir dir;
  const auto file = WcfPath(dir.path(), "3A4B5C");
  const std::size_t lengths[] = {0, 100, 2691, 2693};
  for (std::size_t n : lengths) {
    SCOPED_TRACE(n);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << std::string(n, 'x');
    }
    auto opened = OpenWcf(file);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_TRUE(opened->repaired());
    const auto content = platform::ReadWholeFile(file);
    ASSERT_TRUE(content.ok());
    EXPECT_EQ(std::vector<uint8_t>(content->begin(), content->end()), WcfDefaults());
  }
  std::filesystem::remove(file);
  // A deleted file is created again at its full length.
  ASSERT_TRUE(OpenWcf(file).ok());  // a missing file is created
  EXPECT_EQ(std::filesystem::file_size(file), 2692u);
}

// A file without a login is saved with mode 0644. After SetServer with a password it is saved 0600
// and reads back the same password. The folder then holds that one file only. Saving to a path
// inside a folder that does not exist makes SaveWcf fail.
TEST(Wcf, SavedAtomicallyAndPrivateWithCredentials) {
  net::test::TempDir dir;
  const auto file = WcfPath(dir.path(), "srv");
  WcfFile f;
  ASSERT_TRUE(SaveWcf(file, f).ok());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  f.SetServer({"root", "secret", ""});
  ASSERT_TRUE(SaveWcf(file, f).ok());
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto back = OpenWcf(file);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->server().password, "secret");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left
  // A folder that does not exist: the failure is reported.
  EXPECT_FALSE(SaveWcf(dir.path() / "missing" / "x.wcf", f).ok());
}

}  // namespace
}  // namespace qv::device
