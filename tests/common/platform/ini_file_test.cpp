/*
 * Covers the INI layer. ParseIni turns text into an IniTree, and FindIniValue, SetIniValue and
 * EraseIniValue read and change it with section and value names matched without case. FormatIni
 * writes the tree back, and the Check functions refuse texts that would not parse back unchanged.
 * UpdateIniFile ties these to a file: it runs a callback on the tree that returns whether it
 * changed anything, or an error, and writes only on true.
 */
#include "common/platform/ini_file.h"

#include <gtest/gtest.h>

#include "common/platform/atomic_file.h"
#include "common/platform/platform_error.h"
#include "common/platform/temp_home.h"

namespace qv::platform {
namespace {

TEST(IniFileTest, NamesAreTakenLiterallyAndWithoutCase) {
  // A line before any section header is accepted, and section names keep backslashes, dots and
  // blanks. Everything after the first '=' is the value, so a further '=', ';' or '#' there is
  // kept as text, not treated as a comment.
  auto tree = ParseIni(
      "top = level\n"
      "[drives]\n"
      "D = /mnt/usb disk\n"
      "D.type = REMOTE\n"
      "[HKLM\\Software\\A.B\\C D]\n"
      "Path - Storage = a = b ; not a comment # either\n",
      "test.ini");
  ASSERT_TRUE(tree) << tree.error().message;
  // Section and value names are both matched ignoring case; "D.type" is a separate name beside
  // "D", not a nested key.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"drives", "D", "/mnt/usb disk"},
      {"DRIVES", "d.TYPE", "REMOTE"},
      {"HKLM\\Software\\A.B\\C D", "Path - Storage", "a = b ; not a comment # either"},
  };
  for (const auto& [section, name, expected] : cases) {
    const std::string* value = FindIniValue(*tree, section, name);
    ASSERT_NE(value, nullptr) << section << " / " << name;
    EXPECT_EQ(*value, expected);
  }
  EXPECT_EQ(FindIniValue(*tree, "drives", "C"), nullptr);
  EXPECT_EQ(FindIniValue(*tree, "nothing", "D"), nullptr);
}

TEST(IniFileTest, ParseErrorsNameTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"[a]\nx = 1\n[b\n", "line 3"},
      {"[a]\nx = 1\nX = 2\n", "line 3"},
      {"[a]\n\n\nno equals sign\n", "line 4"},
      {"[a]\n= value\n", "line 2"},
  };
  for (const auto& [text, line] : cases) {
    auto tree = ParseIni(text, "bad.ini");
    ASSERT_FALSE(tree) << text;
    EXPECT_EQ(tree.error().code, kErrFormat);
    EXPECT_NE(tree.error().message.find("bad.ini " + line), std::string::npos) << tree.error().message;
  }
}

TEST(IniFileTest, WrittenTextParsesBackToTheSameValues) {
  IniTree tree;
  SetIniValue(tree, "HKLM\\Software\\Halvorn Dudo\\Mirado IE-A", "Path - Player", "/opt/qv bin");
  SetIniValue(tree, "drives", "C", "/srv/c");
  // A name differing only in case counts as the same name, so "/srv/C2" replaces "/srv/c".
  SetIniValue(tree, "drives", "c", "/srv/C2");  // same name: replaced
  SetIniValue(tree, "drives", "C.type", "HDD");
  // An empty value is kept by the writer and read back as empty rather than dropped.
  SetIniValue(tree, "empty", "x", "");
  auto text = FormatIni(tree);
  ASSERT_TRUE(text);
  auto back = ParseIni(*text, "round trip");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*FindIniValue(*back, "HKLM\\Software\\Halvorn Dudo\\Mirado IE-A", "Path - Player"), "/opt/qv bin");
  EXPECT_EQ(*FindIniValue(*back, "drives", "C"), "/srv/C2");
  EXPECT_EQ(*FindIniValue(*back, "drives", "C.type"), "HDD");
  EXPECT_EQ(*FindIniValue(*back, "empty", "x"), "");
  // EraseIniValue matches without case and reports whether it removed anything, so the second call
  // returns false.
  EXPECT_TRUE(EraseIniValue(tree, "drives", "C.TYPE"));
  EXPECT_FALSE(EraseIniValue(tree, "drives", "C.TYPE"));
}

TEST(IniFileTest, ChecksOfWrittenTexts) {
  struct Case {
    Result<void> (*check)(std::string_view);
    std::string text;
    bool ok;
  };
  // Sections may not be empty, hold ']' or start with a blank. Names may not hold '=', start with
  // '#', ';' or '[', or end in a blank. Values may hold '=', ';', '#' and brackets, but no line
  // break, NUL or edge blanks, which reading would split or trim. Each refusal is kErrInvalid.
  const Case cases[] = {
      {CheckIniSection, "HKLM\\Software\\Halvorn Dudo\\Mirado IE-A", true},
      {CheckIniSection, "", false},
      {CheckIniSection, "a]b", false},
      {CheckIniSection, " a", false},
      {CheckIniName, "File Name - Player EXE", true},
      {CheckIniName, "D.type", true},
      {CheckIniName, "a=b", false},
      {CheckIniName, "#a", false},
      {CheckIniName, ";a", false},
      {CheckIniName, "[a", false},
      {CheckIniName, "a ", false},
      {CheckIniValue, "", true},
      {CheckIniValue, "http=1.2.3.4:80;https=x", true},
      {CheckIniValue, "[x] # y", true},
      {CheckIniValue, "a\nb", false},
      {CheckIniValue, "a\r", false},
      {CheckIniValue, std::string("a\0b", 3), false},
      {CheckIniValue, "\ta", false},
  };
  for (const Case& c : cases) {
    auto result = c.check(c.text);
    EXPECT_EQ(result.ok(), c.ok) << "\"" << c.text << "\"";
    if (!result) {
      EXPECT_EQ(result.error().code, kErrInvalid);
    }
  }
}

TEST(IniFileTest, UpdateWritesOnlyWhenChangedAndPassesErrorsBack) {
  test::TempHome home;
  const auto file = home.path() / "sub" / "settings.ini";
  // A callback that returns false leaves the file uncreated, yet the missing parent folder is
  // still made.
  ASSERT_TRUE(UpdateIniFile(file, [](IniTree&) -> Result<bool> { return false; }));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::is_directory(file.parent_path()));

  ASSERT_TRUE(UpdateIniFile(file, [](IniTree& tree) -> Result<bool> {
    SetIniValue(tree, "s", "a", "1");
    return true;
  }));
  const std::string before = ReadWholeFile(file).value();

  // The callback changes the tree and then fails; the error comes back unchanged and the file
  // keeps its earlier bytes.
  auto failed = UpdateIniFile(file, [](IniTree& tree) -> Result<bool> {
    SetIniValue(tree, "s", "a", "2");
    return MakeError(kErrInvalid, "changed my mind");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "changed my mind");
  EXPECT_EQ(ReadWholeFile(file).value(), before);
}

}  // namespace
}  // namespace qv::platform
