// Where the local recording manager keeps its files ("QvCommon.bin", "SavedList.bin"): the
// folder named by the registry value "Config Path" under the manager's key.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv::player {

// String resource 5011: the local manager's registry key, or "NOT OEM" when the product
// names none (the key is then a single blank).
inline constexpr std::string_view kLocalManagerKeyResource = "NOT OEM";

// The two services the lookup needs: the registry value and making a folder. Both take and
// give paths in their stored drive-letter form ("D:\Manager\Config").
struct LocalConfigEnv {
  // "Config Path" under HKLM and the manager key (kLocalManagerKeyResource). Errors pass on.
  std::function<Result<std::string>(std::string_view managerKey)> readConfigPath;
  // Creates the folder when it is missing.
  std::function<Result<void>(std::string_view folder)> makeFolder;
};

// The folder from "Config Path" (created when missing), a backslash and `fileName`. Errors of
// either service pass on; the caller shows "Unable to fetch the configuration from Manager.".
Result<std::string> LocalConfigPath(const LocalConfigEnv& env, std::string_view fileName);

}  // namespace qv::player

namespace qv::platform {
class DriveMap;
class Registry;
}  // namespace qv::platform

namespace qv::player {

// The services from the registry ("Config Path" under the manager's key) and the drive map
// (the folder made on its drive). Both must outlive the returned functions.
LocalConfigEnv MakeLocalConfigEnv(const platform::Registry& registry, const platform::DriveMap& drives);

}  // namespace qv::player
