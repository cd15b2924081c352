/*
 * LocalConfigPath asks its environment for the manager's configuration folder and strips trailing
 * separators. It then makes sure the folder exists and appends the file name after a backslash.
 * MakeLocalConfigEnv binds the two callbacks to a registry and a drive map.
 */
#include "player/app/local_config.h"

namespace qv::player {

Result<std::string> LocalConfigPath(const LocalConfigEnv& env, std::string_view fileName) {
  auto folder = env.readConfigPath(kLocalManagerKeyResource);
  if (!folder) return folder.error();
  std::string path = std::move(*folder);
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.empty()) return MakeError(-1, "the manager's \"Config Path\" is empty");
  if (auto made = env.makeFolder(path); !made) return made.error();
  // The path stays in the manager's backslash form; only makeFolder maps it to a native path.
  path += '\\';
  path.append(fileName);
  return path;
}

}  // namespace qv::player

#include <filesystem>

#include "common/platform/drive_map.h"
#include "common/platform/registry.h"

namespace qv::player {

LocalConfigEnv MakeLocalConfigEnv(const platform::Registry& registry, const platform::DriveMap& drives) {
  LocalConfigEnv env;
  // Both lambdas capture by reference, so `registry` and `drives` must outlive the returned
  // environment.
  env.readConfigPath = [&registry](std::string_view managerKey) {
    return platform::ReadConfigPath(registry, managerKey);
  };
  env.makeFolder = [&drives](std::string_view folder) -> Result<void> {
    // A folder the drive map cannot translate returns its error before anything is created.
    const auto native = drives.ToNative(folder);
    if (!native) return native.error();
    std::error_code ec;
    // An existing folder is not an error; only a reported error_code fails.
    std::filesystem::create_directories(*native, ec);
    if (ec) return MakeError(-1, "cannot create " + native->string() + ": " + ec.message());
    return {};
  };
  return env;
}

}  // namespace qv::player
