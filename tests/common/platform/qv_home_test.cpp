/*
 * Tests where QvHome puts the data folder. QV_HOME wins if set and not empty. Otherwise it is
 * "mirado" under an absolute XDG_DATA_HOME, and failing that ".local/share/mirado" under the home
 * folder. ScopedEnv sets a variable, or unsets it when given nullopt, for its scope.
 */
#include "common/platform/qv_home.h"

#include <gtest/gtest.h>

#include "common/platform/temp_home.h"

namespace qv::platform {
namespace {

using test::ScopedEnv;

TEST(QvHomeTest, FollowsTheEnvironmentInOrder) {
  struct Case {
    const char* name;
    std::optional<std::string> qvHome;
    std::optional<std::string> xdgDataHome;
    std::string expected;
  };
  const Case cases[] = {
      {"QV_HOME wins", "/srv/qv", "/data", "/srv/qv"},
      {"empty QV_HOME is unset", "", "/data", "/data/mirado"},
      {"XDG_DATA_HOME", std::nullopt, "/data", "/data/mirado"},
      {"relative XDG_DATA_HOME is ignored", std::nullopt, "data", "/home/u/.local/share/mirado"},
      {"neither", std::nullopt, std::nullopt, "/home/u/.local/share/mirado"},
  };
  // HOME is pinned so that the fallback cases have a known result.
  ScopedEnv home("HOME", "/home/u");
  for (const Case& c : cases) {
    ScopedEnv qv("QV_HOME", c.qvHome);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    EXPECT_EQ(QvHome(), std::filesystem::path(c.expected)) << c.name;
  }
}

// With HOME unset the home comes from the account, which differs per machine, so only the shape of
// the result is checked.
TEST(QvHomeTest, WithoutHomeVariableUsesTheAccountsHome) {
  ScopedEnv qv("QV_HOME", std::nullopt);
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  const std::filesystem::path result = QvHome();
  EXPECT_TRUE(result.is_absolute());
  EXPECT_EQ(result.filename(), "mirado");
  EXPECT_EQ(result.parent_path().filename(), "share");
}

}  // namespace
}  // namespace qv::platform
