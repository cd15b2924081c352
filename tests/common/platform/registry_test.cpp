/*
 * Tests Registry, which keeps keys and values in registry.ini under its home folder, each key as
 * an INI section and each value as a name in it. A second Registry on the same folder reads what
 * the first wrote. Writers leave a registry.ini.lock beside the file, and the file is kept
 * readable by its owner only. Helpers on top read the control key's paths, the proxy settings and
 * the local manager's config path. EnsureControlKey fills in missing control defaults.
 */
#include "common/platform/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "common/platform/atomic_file.h"
#include "common/platform/platform_error.h"
#include "common/platform/temp_home.h"

namespace qv::platform {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void WriteFile(const std::string& text) {
    // Binary mode keeps the "\r\n" line ends of the hand-written cases unchanged in the file.
    std::ofstream(home_.path() / "registry.ini", std::ios::binary) << text;
  }
  std::string FileText() { return ReadWholeFile(home_.path() / "registry.ini").value(); }

  test::TempHome home_;
  // Declared after home_, so the folder exists before the registry is built; members are
  // initialised in declaration order.
  Registry registry_{home_.path()};
};

TEST_F(RegistryTest, DefaultHomeIsQvHome) {
  // Registry() uses QvHome, so TempHome must make QvHome resolve to its own folder for this to
  // hold.
  EXPECT_EQ(Registry().file(), home_.path() / "registry.ini");
}

TEST_F(RegistryTest, KeysWithBackslashesAndNamesWithBlanksRoundTrip) {
  ASSERT_TRUE(registry_.SetString(kControlKey, kValuePathStorage, "Storage"));
  ASSERT_TRUE(registry_.SetString(kControlKey, kValuePlayerExe, "player"));
  ASSERT_TRUE(registry_.SetString(kControlKey, kValuePathPlayer, "/opt/qv/bin"));

  const std::string text = FileText();
  // The written form is a bracketed header and "name=value" with no blanks around '='.
  EXPECT_NE(text.find("[HKLM\\Software\\Halvorn Dudo\\Mirado IE-A]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path - Storage=Storage\n"), std::string::npos) << text;

  Registry other(home_.path());  // a second reader, as another process would be
  EXPECT_EQ(other.QueryString(kControlKey, kValuePathStorage).value(), "Storage");
  EXPECT_EQ(other.QueryString(kControlKey, kValuePlayerExe).value(), "player");
  EXPECT_EQ(other.QueryString(kControlKey, kValuePathPlayer).value(), "/opt/qv/bin");
}

// The control remembers logins in the file: it is its owner's alone, and an older file that
// others could read is tightened when it is saved again.
TEST_F(RegistryTest, TheFileIsReadableByItsOwnerOnly) {
  const auto mode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat((home_.path() / "registry.ini").c_str(), &st), 0);
    return st.st_mode & 0777;
  };
  ASSERT_TRUE(registry_.SetString("HKLM\\Software\\Logins\\10.0.0.5", "Password", "secret"));
  EXPECT_EQ(mode(), 0600u);
  // Loosens the mode by hand; the next save must bring it back to 0600.
  ASSERT_EQ(::chmod((home_.path() / "registry.ini").c_str(), 0644), 0);
  ASSERT_TRUE(registry_.SetString("HKLM\\Software\\Logins\\10.0.0.5", "Password", "changed"));
  EXPECT_EQ(mode(), 0600u);
}

TEST_F(RegistryTest, ReadsAHandWrittenFile) {
  WriteFile(
      "# registry.ini\r\n"
      "; written by hand\r\n"
      "[HKLM\\Software\\Halvorn Dudo\\Mirado IE-A]\r\n"
      "  Path - Storage   =   My Storage  \r\n"
      "Path - Config=Config\r\n"
      "\r\n"
      "[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
      "ProxyEnable = 1\r\n"
      "ProxyServer = http=10.1.2.3:8080;https=10.1.2.3:8443\r\n");
  struct Case {
    std::string_view key, name, expected;
  };
  // Key lookup ignores case, trims blanks around the key and treats "hkey_local_machine" as the
  // same root as "HKLM".
  const Case cases[] = {
      {kControlKey, kValuePathStorage, "My Storage"},  // blanks inside kept, outside trimmed
      {kControlKey, kValuePathConfig, "Config"},
      {"hkey_local_machine\\SOFTWARE\\halvorn dudo\\mirado ie-a", "path - storage", "My Storage"},
      {" HKLM\\Software\\Halvorn Dudo\\Mirado IE-A ", "PATH - CONFIG", "Config"},
      {kInternetSettingsKey, kValueProxyServer, "http=10.1.2.3:8080;https=10.1.2.3:8443"},
  };
  for (const Case& c : cases) {
    auto value = registry_.QueryString(c.key, c.name);
    ASSERT_TRUE(value) << c.key << " / " << c.name << ": " << value.error().message;
    EXPECT_EQ(*value, c.expected);
  }
  // QueryDword parses the stored text "1" as a number.
  EXPECT_EQ(registry_.QueryDword(kInternetSettingsKey, kValueProxyEnable).value(), 1u);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFoundByName) {
  // With no file at all a query fails with kErrNotFound and the value name as its message, while
  // KeyExists gives false rather than an error.
  auto noFile = registry_.QueryString(kControlKey, kValuePathConfig);
  ASSERT_FALSE(noFile);
  EXPECT_EQ(noFile.error().code, kErrNotFound);
  EXPECT_EQ(noFile.error().message, "Path - Config");
  EXPECT_FALSE(registry_.KeyExists(kControlKey).value());

  ASSERT_TRUE(registry_.SetString(kControlKey, kValuePathStorage, "Storage"));
  EXPECT_TRUE(registry_.KeyExists(kControlKey).value());
  auto noValue = registry_.QueryString(kControlKey, kValuePathConfig);
  ASSERT_FALSE(noValue);
  EXPECT_EQ(noValue.error().code, kErrNotFound);
  // An unknown key is also kErrNotFound.
  EXPECT_EQ(registry_.QueryString("HKLM\\Other", kValuePathStorage).error().code, kErrNotFound);
}

TEST_F(RegistryTest, DwordsInDecimalOrHex) {
  // 4000000000 is above the signed 32-bit range but fits an unsigned one and round-trips.
  ASSERT_TRUE(registry_.SetDword("HKCU\\T", "Count", 4000000000u));
  EXPECT_EQ(registry_.QueryDword("HKCU\\T", "Count").value(), 4000000000u);
  const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
      {"0x1F", 31}, {"0X00000001", 1}, {"0", 0}, {"-1", std::nullopt}, {"yes", std::nullopt},
      {"4294967296", std::nullopt}, {"12 ", 12} /* trimmed by the file format */, {"0x", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    WriteFile("[HKCU\\T]\nValue = " + text + "\n");
    auto value = registry_.QueryDword("HKCU\\T", "Value");
    if (expected) {
      ASSERT_TRUE(value) << text;
      EXPECT_EQ(*value, *expected) << text;
    } else {
      ASSERT_FALSE(value) << text;
      EXPECT_EQ(value.error().code, kErrFormat) << text;
    }
  }
}

TEST_F(RegistryTest, AMalformedFileIsReportedAndNeverOverwritten) {
  const std::string cases[] = {
      "[HKLM\\A\nName = 1\n",                  // unclosed section
      "[HKLM\\A]\nName = 1\nNAME = 2\n",       // duplicate value, names ignore case
      "[HKLM\\A]\nName = 1\n[hklm\\a]\nX=1\n",  // duplicate section
      "[HKLM\\A]\njust text\n",                // no '='
  };
  // Reading and writing both fail with kErrFormat and name a line. The failed SetString must leave
  // the file's bytes untouched, so a broken hand edit is never replaced.
  for (const std::string& text : cases) {
    WriteFile(text);
    auto query = registry_.QueryString("HKLM\\A", "Name");
    ASSERT_FALSE(query) << text;
    EXPECT_EQ(query.error().code, kErrFormat) << text;
    EXPECT_NE(query.error().message.find("line"), std::string::npos) << query.error().message;
    auto set = registry_.SetString("HKLM\\A", "Other", "x");
    ASSERT_FALSE(set) << text;
    EXPECT_EQ(set.error().code, kErrFormat);
    EXPECT_EQ(FileText(), text);
  }
}

TEST_F(RegistryTest, RefusesTextsThatWouldNotReadBackUnchanged) {
  struct Case {
    std::string key, name, value;
  };
  // Each key, name or value would break the INI form or be trimmed on reading. SetString refuses
  // them with kErrInvalid before touching the file, so the file is never created.
  const Case cases[] = {
      {"HKLM\\A]B", "Name", "v"},   {"", "Name", "v"},          {"HKLM\\A", "", "v"},
      {"HKLM\\A", "a=b", "v"},      {"HKLM\\A", "#name", "v"},  {"HKLM\\A", ";name", "v"},
      {"HKLM\\A", "[name", "v"},    {"HKLM\\A", "Name", " v"},  {"HKLM\\A", "Name", "v\t"},
      {"HKLM\\A", "Name", "a\nb"},  {"HKLM\\A", "Na\rme", "v"}, {"HKLM\\A", "Name", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    auto set = registry_.SetString(c.key, c.name, c.value);
    ASSERT_FALSE(set) << c.key << "|" << c.name << "|" << c.value;
    EXPECT_EQ(set.error().code, kErrInvalid);
  }
  EXPECT_FALSE(std::filesystem::exists(registry_.file()));
}

TEST_F(RegistryTest, EnsureControlKeyWritesDefaultsAndKeepsEdits) {
  // The first call writes the defaults and returns true because something changed.
  EXPECT_TRUE(EnsureControlKey(registry_, "/opt/qv/bin").value());
  ControlPaths paths = ReadControlPaths(registry_).value();
  EXPECT_EQ(paths.storage, "Storage");
  EXPECT_EQ(paths.config, "Config");
  EXPECT_EQ(paths.playerFolder, "/opt/qv/bin");
  EXPECT_EQ(paths.playerExe, "player");

  ASSERT_TRUE(registry_.SetString(kControlKey, kValuePathStorage, "Video Store"));
  // DeleteValue returns whether a value was removed.
  ASSERT_TRUE(registry_.DeleteValue(kControlKey, kValuePlayerExe).value());
  auto missing = ReadControlPaths(registry_);
  ASSERT_FALSE(missing);
  // ReadControlPaths needs all four values and names the missing one in its error.
  EXPECT_EQ(missing.error().message, "File Name - Player EXE");

  // Only missing values are written. The edited storage path and the earlier player folder stay,
  // although another folder is passed.
  EXPECT_TRUE(EnsureControlKey(registry_, "/elsewhere").value());  // repairs the missing value
  paths = ReadControlPaths(registry_).value();
  EXPECT_EQ(paths.storage, "Video Store");
  EXPECT_EQ(paths.playerFolder, "/opt/qv/bin");
  EXPECT_EQ(paths.playerExe, "player");
  // Nothing is missing now, so the call returns false.
  EXPECT_FALSE(EnsureControlKey(registry_, "/elsewhere").value());
  EXPECT_FALSE(registry_.DeleteValue(kControlKey, "No Such Value").value());
}

TEST_F(RegistryTest, ThePlayerFolderDefaultsToTheRunningProgramsFolder) {
  // Without a folder argument the player folder is the running program's folder.
  EXPECT_TRUE(EnsureControlKey(registry_).value());
  const std::string folder = registry_.QueryString(kControlKey, kValuePathPlayer).value();
  EXPECT_TRUE(std::filesystem::equivalent(folder, QV_BIN_DIR)) << folder;
}

TEST_F(RegistryTest, ProxySettings) {
  struct Case {
    const char* name;
    std::string file;
    bool ok;
    bool enabled;
    std::string server;
  };
  const std::string key = "[" + std::string(kInternetSettingsKey) + "]\n";
  // With no file, the proxy is off with an empty server rather than an error. Only a ProxyEnable
  // of 1, in decimal or hex, turns it on, and a non-number fails. The server text is returned even
  // when the proxy is off.
  const Case cases[] = {
      {"no file", "", true, false, ""},
      {"enabled", key + "ProxyEnable = 1\nProxyServer = http=1.2.3.4:80\n", true, true, "http=1.2.3.4:80"},
      {"disabled, server kept", key + "ProxyEnable = 0\nProxyServer = 1.2.3.4:80\n", true, false, "1.2.3.4:80"},
      {"hex", key + "ProxyEnable = 0x1\n", true, true, ""},
      {"only 1 enables", key + "ProxyEnable = 2\n", true, false, ""},
      {"not a number", key + "ProxyEnable = yes\n", false, false, ""},
  };
  for (const Case& c : cases) {
    // Removing the file first makes each case see only its own text.
    std::filesystem::remove(registry_.file());
    if (!c.file.empty()) WriteFile(c.file);
    auto settings = ReadProxySettings(registry_);
    ASSERT_EQ(settings.ok(), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(settings->enabled, c.enabled) << c.name;
    EXPECT_EQ(settings->server, c.server) << c.name;
  }
}

TEST_F(RegistryTest, ConfigPathOfTheLocalManager) {
  // The given subkey is put after "HKLM\"; "NOT OEM" maps to "HKLM\" followed by a blank.
  EXPECT_EQ(LocalManagerKey("NOT OEM"), "HKLM\\ ");
  EXPECT_EQ(LocalManagerKey("Software\\Halvorn Dudo\\Manager"), "HKLM\\Software\\Halvorn Dudo\\Manager");

  // Before any value is set the config path is kErrNotFound.
  EXPECT_EQ(ReadConfigPath(registry_, "NOT OEM").error().code, kErrNotFound);
  ASSERT_TRUE(registry_.SetString(LocalManagerKey("NOT OEM"), kValueConfigPath, "C:\\Manager\\Config"));
  ASSERT_TRUE(registry_.SetString(LocalManagerKey("Software\\M"), kValueConfigPath, "D:\\Cfg"));
  EXPECT_EQ(ReadConfigPath(registry_, "NOT OEM").value(), "C:\\Manager\\Config");
  EXPECT_EQ(ReadConfigPath(registry_, "Software\\M").value(), "D:\\Cfg");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothingAndLeaveNoTemporaries) {
  constexpr int kThreads = 4;
  constexpr int kValuesEach = 8;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, this] {
      // Each thread uses its own Registry, as separate processes would. All 32 values surviving
      // needs each read-change-write of the file to exclude the others.
      Registry own(home_.path());  // each its own object and file descriptors
      for (int i = 0; i < kValuesEach; ++i) {
        auto name = "Value " + std::to_string(t) + " - " + std::to_string(i);
        EXPECT_TRUE(own.SetString("HKLM\\Shared Key", name, std::to_string(t * 100 + i)));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kValuesEach; ++i) {
      auto name = "Value " + std::to_string(t) + " - " + std::to_string(i);
      EXPECT_EQ(registry_.QueryString("HKLM\\Shared Key", name).value(), std::to_string(t * 100 + i));
    }
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(home_.path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  // Afterwards only the file and its lock file remain; a temporary left behind by any write would
  // show up here.
  EXPECT_EQ(files, (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
}

}  // namespace
}  // namespace qv::platform
