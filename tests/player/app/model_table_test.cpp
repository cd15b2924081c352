/*
 * Tests the model table parser. The text has a VERSION line, then MODEL rows of a code, a name and
 * four numbers, written either in bracketed comma form or space-separated. The cases cover how
 * codes are read, how a short row shifts the rows after it, the limits on name length and numbers,
 * failure without a VERSION line or a file, reduction of codes for lookup, and loading of the
 * shipped table.
 */
#include "player/app/model_table.h"

#include <gtest/gtest.h>

namespace qv::player {
namespace {

// On a failed parse, the helper records a test failure and returns an empty table, so the
// assertions after it still run.
ModelTable Parse(const std::string& text) {
  auto t = ParseModelTable(TextTable::FromText(text));
  EXPECT_TRUE(t) << text;
  return t ? *t : ModelTable{};
}

TEST(ModelTable, ReadsTheDocumentedLineForm) {
  // Underscores in a name come back as spaces from Name(), and text after "#" is ignored.
  const auto t = Parse("VERSION=3 # comment\nMODEL = [0x0083, Model_Name, 1, 4, 4, 1]\n");
  EXPECT_EQ(t.version, 3);
  ASSERT_EQ(t.entries.size(), 1u);
  const ModelEntry* m = FindModel(t, 0x83);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Name(), "Model Name");
  EXPECT_EQ(m->value3, 1);
  EXPECT_EQ(m->cameras, 4);
  EXPECT_EQ(m->inputs, 4);
  EXPECT_EQ(m->value6, 1);
}

TEST(ModelTable, CodeForms) {
  struct Case {
    const char* column;
    int32_t code;
  } cases[] = {{"0x1A", 0x1A}, {"0X1a", 0x1A}, {"83", 0x83}, {"12zz", 0x12}, {"zz", 0}};
  for (const Case& c : cases) {
    const auto t = Parse(std::string("VERSION 1\nMODEL ") + c.column + " N 0 1 2 0\n");
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].code, c.code) << c.column;
  }
  // Code 0 is never found, even when a row has it.
  EXPECT_EQ(FindModel(Parse("VERSION 1\nMODEL zz N 0 1 2 0\n"), 0), nullptr);
}

// The five-field row does not make an entry of its own. The following full row becomes entry 0, a
// zeroed entry is left at the end, and code 0x10 cannot be found.
TEST(ModelTable, ShortLineLeavesAZeroEntryAtTheEnd) {
  const auto t = Parse(
      "VERSION 2\n"
      "MODEL [0x10, Short, 1, 2, 3]\n"
      "MODEL [0x11, Full, 1, 6, 6, 1]\n");
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_EQ(t.entries[0].code, 0x11);
  EXPECT_EQ(t.entries[0].Name(), "Full");
  EXPECT_EQ(t.entries[1].code, 0);
  EXPECT_EQ(t.entries[1].cameras, 0);
  EXPECT_EQ(FindModel(t, 0x10), nullptr);
}

// A short row with nothing after it leaves only a zeroed entry.
TEST(ModelTable, ShortLastLineIsDroppedWhole) {
  const auto t = Parse("VERSION 2\nMODEL [0x10, Short, 1, 2, 3]\n");
  ASSERT_EQ(t.entries.size(), 1u);
  EXPECT_EQ(t.entries[0].code, 0);
}

TEST(ModelTable, NameIsCutTo32AndNumbersHeldTo16Bits) {
  // 99999 is held to 32767, -99999 to -32768, and the 40-character name is cut to 32 characters.
  const auto t = Parse("VERSION 1\nMODEL 5 " + std::string(40, 'n') + " 0 99999 -99999 0\n");
  ASSERT_EQ(t.entries.size(), 1u);
  EXPECT_EQ(t.entries[0].Name(), std::string(32, 'n'));
  EXPECT_EQ(t.entries[0].cameras, 32767);
  EXPECT_EQ(t.entries[0].inputs, -32768);
}

TEST(ModelTable, FailsWithoutVersionOrFile) {
  // "VERSIONS" is not taken as the VERSION keyword, so the whole table fails.
  EXPECT_FALSE(ParseModelTable(TextTable::FromText("VERSIONS 4\nMODEL 1 A 1 1 1 1\n")));
  EXPECT_FALSE(LoadModelTable("/nonexistent/qv_model.txt"));
}

TEST(ModelTable, LookupCodeKeepsHighModels) {
  // In these cases, 0x0203 is reduced to its low byte 0x03, while codes with the 0x1000 bit set
  // are kept whole.
  EXPECT_EQ(ModelLookupCode(0x0083), 0x83);
  EXPECT_EQ(ModelLookupCode(0x0203), 0x03);
  EXPECT_EQ(ModelLookupCode(0x1083), 0x1083);
  EXPECT_EQ(ModelLookupCode(0x1103), 0x1103);
}

TEST(ModelTable, ShippedTableLoads) {
  auto t = LoadModelTable(std::filesystem::path(QV_BIN_DIR) / kModelTableFileName);
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(t->version, 3);
  for (int32_t code : {0x01, 0x02, 0x04, 0x06, 0x83}) EXPECT_NE(FindModel(*t, code), nullptr) << code;
}

}  // namespace
}  // namespace qv::player
