#include "player/app/path_map.h"

#include <cctype>
#include <string>

namespace qv::player {

bool HasDriveRoot(std::string_view path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

char SeparatorOf(std::string_view path) {
  return path.find('\\') != std::string_view::npos && path.find('/') == std::string_view::npos ? '\\' : '/';
}

std::string_view FolderOf(std::string_view path) {
  const auto sep = path.find_last_of(SeparatorOf(path));
  return sep == std::string_view::npos ? std::string_view() : path.substr(0, sep + 1);
}

Result<std::filesystem::path> NativePathAsIs(std::string_view stored) {
  if (stored.empty() || stored.front() != '/')
    return MakeError(-1, "no drive map to find \"" + std::string(stored) + "\"");
  return std::filesystem::path(stored);
}

}  // namespace qv::player

#include "common/platform/drive_map.h"

namespace qv::player {

NativePathFn DriveMapPaths(const platform::DriveMap& drives) {
  return [drives](std::string_view stored) -> Result<std::filesystem::path> {
    if (!stored.empty() && stored.front() == '/') return std::filesystem::path(stored);
    return drives.ToNative(stored);
  };
}

}  // namespace qv::player
