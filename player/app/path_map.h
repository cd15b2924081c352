// Paths in the player's files and formats keep their stored form: a drive-letter path
// ("E:\fimage\rvs_idx_list.cfg") or, for files a user picked on this machine, a native
// absolute path. Code that opens a file turns the stored form into a native path through a
// NativePathFn; the program supplies one backed by the drive map, tests their own.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv::player {

using NativePathFn = std::function<Result<std::filesystem::path>(std::string_view stored)>;

// The mapping for native paths alone: an absolute native path is itself; a drive-letter path
// is refused (error -1 naming it), since only a drive map knows where its drive lies.
Result<std::filesystem::path> NativePathAsIs(std::string_view stored);

// True when `path` starts with a drive letter, a colon and a backslash ("E:\").
bool HasDriveRoot(std::string_view path);

// The folder part of a stored path: up to and including its last separator ('\' for the
// drive-letter form, '/' for a native path); empty when it has none.
std::string_view FolderOf(std::string_view path);

// The separator of a stored path's form.
char SeparatorOf(std::string_view path);

// The drive-letter form of the native absolute path `path` when a drive that `toNative` knows
// holds it (the drive whose folder is the longest match wins; compared lexically): "D:";
// nullopt when no drive does, or `path` is not absolute.
std::optional<std::string> DriveFormOf(const std::filesystem::path& path, const NativePathFn& toNative);

}  // namespace qv::player

namespace qv::platform {
class DriveMap;
}

namespace qv::player {

// The program's mapping: native absolute paths as they are, drive-letter paths through a copy
// of `drives` (its folders as they were when the map was opened).
NativePathFn DriveMapPaths(const platform::DriveMap& drives);

}  // namespace qv::player
