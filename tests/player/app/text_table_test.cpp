/*
 * Tests the line table parsed from text by FromText or read from a file by OpenTextTable. ValueOf
 * finds a key's row and copies its value. NextRow searches rows for a key. Column splits a row at
 * runs of delimiter characters. Each lookup returns the matching row index, or -1 when the key,
 * row or column is missing or the caller's buffer is too small. The tests also cover blank lines,
 * the row cap and closing a table.
 */
#include "player/app/text_table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/platform/temp_home.h"

namespace qv::player {
namespace {

TEST(TextTable, KeyNeedsASeparatorAfterIt) {
  const auto t = TextTable::FromText("VERSIONS 4\nVERSION=3 # comment\n");
  char buf[16];
  // "VERSIONS 4" on row 0 is skipped because the key must be followed by a separator, so the match
  // is row 1; the value keeps its trailing space because it ends at '#', not at whitespace.
  EXPECT_EQ(t.ValueOf("VERSION", buf), 1);
  EXPECT_STREQ(buf, "3 ");
  EXPECT_EQ(t.NextRow("VERSIONS", 0), 0);
  // Searching from row 2 finds nothing because the table has only rows 0 and 1.
  EXPECT_EQ(t.NextRow("VERSION", 2), -1);
}

// Quoted values are cut to what the quotes enclose; unquoted ones stop at '#' or ';'. The spaces,
// tabs or '=' between key and value are skipped, so "K==  plain" still yields "plain".
TEST(TextTable, ValueEndsAtQuotesAndComments) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"K = \"quoted value\" rest", "quoted value"},
      {"K\t'single'", "single"},
      {"K==  plain;comment", "plain"},
      {"K value#x", "value"},
      {"K =\r", ""},  // a CR before the line feed belongs to the line end
  };
  for (const Case& c : cases) {
    const auto t = TextTable::FromText(std::string(c.line) + "\n");
    char buf[32];
    ASSERT_EQ(t.ValueOf("K", buf), 0) << c.line;
    EXPECT_STREQ(buf, c.value) << c.line;
  }
}

TEST(TextTable, EmptyLinesVanishAndBuffersAreLimits) {
  // Blank lines are dropped, so B lands on row 1 instead of row 5.
  const auto t = TextTable::FromText("\n\nA = 12345\n\n\nB = x\n");
  ASSERT_EQ(t.LineCount(), 2u);
  char small[5];
  EXPECT_EQ(t.ValueOf("A", small), -1);  // 5 characters and the NUL do not fit in 5
  char six[6];
  // Six bytes hold "12345" plus its NUL, so the array size passed in is the exact limit.
  EXPECT_EQ(t.ValueOf("A", six), 0);
  EXPECT_EQ(t.ValueOf("B", six), 1);
}

// ",," is one run of delimiters, so the columns are MODEL(0), 0x0083(1), Name(2), 1(3) and 4(4);
// the quotes around Name are not part of the column.
TEST(TextTable, ColumnsSplitAtRunsOfDelimiters) {
  const auto t = TextTable::FromText("MODEL = [0x0083, 'Name', 1,,4]\n");
  const std::string_view delims = " []\n\r\t,=";
  char buf[16];
  EXPECT_EQ(t.Column(0, 0, delims, buf), 0);
  EXPECT_STREQ(buf, "MODEL");
  EXPECT_EQ(t.Column(0, 2, delims, buf), 0);
  EXPECT_STREQ(buf, "Name");
  EXPECT_EQ(t.Column(0, 4, delims, buf), 0);
  EXPECT_STREQ(buf, "4");
  EXPECT_EQ(t.Column(0, 5, delims, buf), -1);    // missing column
  EXPECT_EQ(t.Column(0, 128, delims, buf), -1);  // "too large col"
  EXPECT_EQ(t.Column(1, 0, delims, buf), -1);    // missing line
  char tiny[3];
  // "0x0083" needs 7 bytes with its NUL, more than the 3 available.
  EXPECT_EQ(t.Column(0, 1, delims, tiny), -1);
}

TEST(TextTable, KeepsAtMost32768Lines) {
  std::string text;
  for (int i = 0; i < 32770; ++i) text += "L " + std::to_string(i) + "\n";
  const auto t = TextTable::FromText(text);
  // Of the 32770 lines given, only the first 32768 are kept.
  EXPECT_EQ(t.LineCount(), 32768u);
}

TEST(TextTable, FileErrors) {
  EXPECT_FALSE(TextTable::OpenTextTable("/nonexistent/qv_model.txt"));
  // A 300-character name fails to open, just like a missing path.
  EXPECT_FALSE(TextTable::OpenTextTable(std::string(300, 'a')));
  const platform::test::TempFolder folder("qv-text-table");
  const auto path = folder.path() / "table.txt";
  // The file uses CRLF line ends and has no final newline, yet Y is still read as row 1 with value
  // "2".
  std::ofstream(path) << "X = 1\r\nY = 2";
  auto t = TextTable::OpenTextTable(path);
  ASSERT_TRUE(t);
  char buf[4];
  EXPECT_EQ(t->ValueOf("Y", buf), 1);
  EXPECT_STREQ(buf, "2");
  t->CloseTextTable();
  // After CloseTextTable, lookups fail in the same way as a missing key.
  EXPECT_EQ(t->ValueOf("Y", buf), -1);
}

}  // namespace
}  // namespace qv::player
