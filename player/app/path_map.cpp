/*
 * Splits stored paths into their parts and maps native paths back to drive-letter form, and
 * supplies the two NativePathFn mappings. DriveFormOf asks the mapping for each drive root from A:
 * to Z:, keeps the longest native folder that lexically contains the path, and rebuilds the rest
 * with backslashes. DriveMapPaths passes native absolute paths through unchanged and sends
 * drive-letter paths to its own copy of the drive map.
 */
#include "player/app/path_map.h"

#include <cctype>
#include <string>

namespace qv::player {

bool HasDriveRoot(std::string_view path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

// Only a path with backslashes and no slash counts as drive-letter form; a mixed path or one with
// no separator is treated as native, so "a\b/c" splits at '/'.
char SeparatorOf(std::string_view path) {
  return path.find('\\') != std::string_view::npos && path.find('/') == std::string_view::npos ? '\\' : '/';
}

std::string_view FolderOf(std::string_view path) {
  const auto sep = path.find_last_of(SeparatorOf(path));
  return sep == std::string_view::npos ? std::string_view() : path.substr(0, sep + 1);
}

std::optional<std::string> DriveFormOf(const std::filesystem::path& path, const NativePathFn& toNative) {
  if (!path.is_absolute()) return std::nullopt;
  const std::filesystem::path wanted = path.lexically_normal();
  std::optional<std::string> best;
  std::size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto folder = toNative(std::string{letter, ':', '\\'});
    if (!folder || !folder->is_absolute()) continue;
    std::filesystem::path root = folder->lexically_normal();
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();  // "/d/" -> "/d"
    const std::filesystem::path rest = wanted.lexically_relative(root);
    // An empty result means the roots differ, and a first part of ".." means the path lies outside
    // this drive. A part holding a backslash could not be written back in drive-letter form, so
    // that drive is skipped too.
    if (rest.empty() || *rest.begin() == ".." || rest.native().find('\\') != std::string::npos) continue;
    const std::size_t length = root.native().size();
    // Only a strictly longer root replaces the best, so ties keep the earlier letter. With C: at
    // "/" and D: at "/d", "/d/x" first becomes "C:\d\x" and then "D:\x".
    if (best && length <= bestLength) continue;
    std::string form{letter, ':', '\\'};
    for (const auto& part : rest)
      if (part != ".") form += part.string() + "\\";
    // The path equal to the root gives rest ".", which leaves "X:\" of size 3, so the drive root
    // keeps its backslash.
    if (form.size() > 3) form.pop_back();
    best = std::move(form);
    bestLength = length;
  }
  return best;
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
