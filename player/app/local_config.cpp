#include "player/app/local_config.h"

namespace qv::player {

Result<std::string> LocalConfigPath(const LocalConfigEnv& env, std::string_view fileName) {
  auto folder = env.readConfigPath(kLocalManagerKeyResource);
  if (!folder) return folder.error();
  std::string path = std::move(*folder);
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.empty()) return MakeError(-1, "the manager's \"Config Path\" is empty");
  if (auto made = env.makeFolder(path); !made) return made.error();
  path += '\\';
  path.append(fileName);
  return path;
}

}  // namespace qv::player
