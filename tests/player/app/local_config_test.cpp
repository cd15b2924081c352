/*
 * Checks LocalConfigPath with an injected registry reader and folder maker. It reads the config
 * folder under the key shown, creates that folder without its trailing backslash, and appends the
 * file name to the folder text as read. A failing read passes its error through.
 */
#include "player/app/local_config.h"

#include <gtest/gtest.h>

namespace qv::player {
namespace {

TEST(LocalConfigPath, FolderFromTheRegistryMadeAndJoined) {
  std::string asked, made;
  LocalConfigEnv env;
  // Both lambdas record their argument, so the test can check what LocalConfigPath asked for and
  // which folder it made.
  env.readConfigPath = [&](std::string_view key) -> Result<std::string> {
    asked = std::string(key);
    return std::string("D:\\Manager\\Config\\");
  };
  env.makeFolder = [&](std::string_view folder) -> Result<void> {
    made = std::string(folder);
    return {};
  };
  const auto path = LocalConfigPath(env, "QvCommon.bin");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, "D:\\Manager\\Config\\QvCommon.bin");
  EXPECT_EQ(asked, "NOT OEM");  // the manager key resource, read as a single blank by the registry
  EXPECT_EQ(made, "D:\\Manager\\Config");

  // A failing registry read returns its own code, -2, unchanged, whatever file name is asked for.
  env.readConfigPath = [](std::string_view) -> Result<std::string> { return MakeError(-2, "Config Path"); };
  EXPECT_EQ(LocalConfigPath(env, "SavedList.bin").error().code, -2);
}

}  // namespace
}  // namespace qv::player
