/*
 * Parses drive-letter paths and maps them to native folders through a 26-slot table filled from
 * the [drives] section of drives.ini; native paths map back by the longest matching drive folder.
 * Open writes a default C entry when the file is absent, loads the section with Load and creates
 * the default C folder. Every query then goes through Find. Type and space queries resolve the
 * drive's folder first and hand it to DetectDriveType or statvfs.
 */
#include "common/platform/drive_map.h"

#include <sys/statvfs.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "common/platform/ini_file.h"
#include "common/platform/platform_error.h"

namespace qv::platform {
namespace {

constexpr std::string_view kTypeSuffix = ".type";

// Letters map to slots 0..25 in either case; 'd' and 'D' both give 3.
std::optional<int> LetterIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return std::nullopt;
}

struct WindowsPath {
  char letter = 0;
  std::vector<std::string_view> components;
};

Result<WindowsPath> ParseWindowsPath(std::string_view text) {
  auto invalid = [&](std::string_view why) {
    return MakeError(kErrInvalid, "path \"" + std::string(text) + "\" " + std::string(why));
  };
  if (text.find('\0') != std::string_view::npos) return invalid("contains NUL");
  if (text.size() < 2 || !LetterIndex(text[0]) || text[1] != ':') return invalid("has no drive");
  std::string_view rest = text.substr(2);
  if (!rest.empty() && rest.front() != '\\' && rest.front() != '/') {
    return invalid("is relative to its drive");
  }
  // Clearing bit 0x20 upper-cases an ASCII letter: 'd' becomes 'D'.
  WindowsPath path{static_cast<char>(text[0] & ~0x20), {}};
  // Both separators split, so "D:\a//./b\" yields the components a and b, and "D:" or "D:\" yields
  // none, which names the drive folder itself.
  while (!rest.empty()) {
    size_t end = rest.find_first_of("\\/");
    std::string_view part = rest.substr(0, end);
    if (part == "..") return invalid("leaves its drive ('..')");
    if (!part.empty() && part != ".") path.components.push_back(part);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return path;
}

// A lexically normal absolute path without a trailing separator ("/" stays "/").
std::string NormalText(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The part of `path` under `folder` ("" for the folder itself), or nullopt when outside it.
std::optional<std::string> RelativeUnder(const std::string& folder, const std::string& path) {
  // Every absolute path lies under the root folder: "/x/y" gives "x/y" and "/" gives "".
  if (folder == "/") return path.substr(1);
  if (path.compare(0, folder.size(), folder) != 0) return std::nullopt;
  if (path.size() == folder.size()) return std::string();
  // Whole components must match, so "/mnt/data" does not count as under "/mnt/d".
  if (path[folder.size()] != '/') return std::nullopt;
  return path.substr(folder.size() + 1);
}

Error BadEntry(const std::filesystem::path& file, std::string_view name, std::string_view why) {
  return MakeError(kErrFormat, file.string() + ": \"" + std::string(name) + "\" " + std::string(why));
}

Result<void> WriteDefaultMap(const std::filesystem::path& file, const std::filesystem::path& home) {
  return UpdateIniFile(file, [&](IniTree& tree) -> Result<bool> {
    if (!tree.empty()) return false;  // another process was first
    SetIniValue(tree, DriveMap::kSection, "C", (home / "drives" / "C").string());
    return true;
  });
}

}  // namespace

Result<DiskSpace> QueryDiskSpace(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) {
    return SystemError("cannot measure " + folder.string(), errno);
  }
  // statvfs counts blocks in f_frsize units, and f_bsize stands in when that is 0. With 4096-byte
  // units and 1000 available blocks, freeToCaller is 4,096,000.
  const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return DiskSpace{unit * info.f_bavail, unit * info.f_blocks, unit * info.f_bfree};
}

Result<DriveMap> DriveMap::Open(const std::filesystem::path& home) {
  const std::filesystem::path file = home / kFileName;
  std::error_code ec;
  // A failed existence check counts as a missing file, so the default map is attempted and its
  // error, if any, is returned.
  if (!std::filesystem::exists(file, ec)) {
    if (auto written = WriteDefaultMap(file, home); !written) return written.error();
  }
  auto tree = ReadIniFile(file);
  if (!tree) return tree.error();
  DriveMap map;
  // A file without a [drives] section gives a map with no letters.
  if (auto section = tree->find(std::string(kSection)); section != tree->not_found()) {
    if (auto loaded = map.Load(section->second, file, home); !loaded) return loaded.error();
  }
  const Drive* c = map.Find('C');
  // The C folder is created only while C still names the default folder; a user-configured C
  // folder is never created, like every other drive folder.
  if (c != nullptr && NormalText(c->folder) == NormalText(home / "drives" / "C")) {
    std::filesystem::create_directories(c->folder, ec);
    if (ec) return MakeError(kErrSystem, "cannot create " + c->folder.string() + ": " + ec.message());
  }
  return map;
}

Result<void> DriveMap::Load(const IniTree& section, const std::filesystem::path& file,
                            const std::filesystem::path& home) {
  // Type overrides are collected here and applied after all folders are set, so "D.type" may come
  // before "D" in the file.
  std::vector<std::pair<size_t, DriveType>> overrides;
  for (const auto& [name, node] : section) {
    auto index = name.empty() ? std::nullopt : LetterIndex(name[0]);
    // For "d.TYPE" the index is 3 and the lower-cased tail is ".type"; for "D" the tail is empty;
    // names such as "DX" or "1" are rejected.
    std::string tail = name.substr(index ? 1 : 0);
    for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!index || (!tail.empty() && tail != kTypeSuffix)) {
      return BadEntry(file, name, "is neither a drive letter nor a letter's \".type\"");
    }
    const auto slot = static_cast<size_t>(*index);
    if (tail.empty()) {
      std::filesystem::path folder(node.data());
      // A relative folder such as "drives/D" is taken under home.
      drives_[slot] = Drive{folder.is_relative() ? home / folder : folder, std::nullopt};
      continue;
    }
    auto type = ParseDriveTypeName(node.data());
    if (!type) return BadEntry(file, name, "names an unknown type \"" + node.data() + "\"");
    overrides.emplace_back(slot, *type);
  }
  for (const auto& [slot, type] : overrides) {
    // An override for a letter that has no folder line is an error, not a drive without a folder.
    if (!drives_[slot]) {
      return BadEntry(file, std::string(1, static_cast<char>('A' + slot)) + ".type", "has no folder");
    }
    drives_[slot]->typeOverride = type;
  }
  return {};
}

const DriveMap::Drive* DriveMap::Find(char letter) const {
  auto index = LetterIndex(letter);
  if (!index) return nullptr;
  const auto& drive = drives_[static_cast<size_t>(*index)];
  return drive ? &*drive : nullptr;
}

std::string DriveMap::Letters() const {
  std::string letters;
  for (size_t i = 0; i < drives_.size(); ++i) {
    if (drives_[i]) letters += static_cast<char>('A' + i);
  }
  return letters;
}

std::uint32_t DriveMap::LogicalDrives() const {
  std::uint32_t bits = 0;
  // Letters "CD" give 1<<2 | 1<<3 = 12.
  for (char letter : Letters()) bits |= 1u << (letter - 'A');
  return bits;
}

std::vector<std::string> DriveMap::DriveStrings() const {
  std::vector<std::string> roots;
  for (char letter : Letters()) roots.push_back(std::string(1, letter) + ":\\");
  return roots;
}

std::optional<std::filesystem::path> DriveMap::FolderOf(char letter) const {
  const Drive* drive = Find(letter);
  if (drive == nullptr) return std::nullopt;
  return drive->folder;
}

DriveType DriveMap::TypeOf(std::string_view drive) const {
  // Only the first character and an optional colon matter: "C", "C:" and "C:\x" all name C, while
  // "CD" is rejected.
  if (drive.empty() || (drive.size() > 1 && drive[1] != ':')) return DriveType::kNoRootDir;
  const Drive* entry = Find(drive[0]);
  if (entry == nullptr) return DriveType::kNoRootDir;
  std::error_code ec;
  // Existence is checked before the override, so an unplugged disk reports kNoRootDir even when
  // drives.ini fixes its type.
  if (!std::filesystem::is_directory(entry->folder, ec)) return DriveType::kNoRootDir;
  if (entry->typeOverride) return *entry->typeOverride;
  return DetectDriveType(entry->folder);
}

Result<DiskSpace> DriveMap::FreeSpace(std::string_view windowsPath) const {
  auto native = ToNative(windowsPath);
  if (!native) return native.error();
  return QueryDiskSpace(*native);
}

Result<std::filesystem::path> DriveMap::ToNative(std::string_view windowsPath) const {
  auto parsed = ParseWindowsPath(windowsPath);
  if (!parsed) return parsed.error();
  const Drive* drive = Find(parsed->letter);
  if (drive == nullptr) {
    return MakeError(kErrNotFound, std::string("no drive ") + parsed->letter + ": for \"" +
                                       std::string(windowsPath) + "\"");
  }
  std::filesystem::path native = drive->folder;
  // The parser already rejected ".." components, so the joined path stays lexically inside the
  // drive folder.
  for (std::string_view part : parsed->components) native /= std::string(part);
  return native;
}

Result<std::string> DriveMap::ToWindows(const std::filesystem::path& native) const {
  if (native.is_relative()) return MakeError(kErrInvalid, "not an absolute path: " + native.string());
  const std::string path = NormalText(native);
  // A backslash inside a native name would read as a separator in the letter form, so the name
  // could not map back unchanged.
  if (path.find('\\') != std::string::npos) {
    return MakeError(kErrInvalid, "a name with a backslash has no drive form: " + path);
  }
  std::optional<std::string> best;
  char bestLetter = 0;
  size_t bestLength = 0;
  for (char letter : Letters()) {
    const std::string folder = NormalText(Find(letter)->folder);
    auto rest = RelativeUnder(folder, path);
    // The longest folder wins: with C = /srv and D = /srv/d, "/srv/d/x" becomes "D:\x" rather than
    // "C:\d\x". On equal lengths the earlier letter stays.
    if (rest && (!best || folder.size() > bestLength)) {
      best = std::move(rest);
      bestLetter = letter;
      bestLength = folder.size();
    }
  }
  if (!best) return MakeError(kErrNotFound, "no drive holds " + path);
  std::string windows = std::string(1, bestLetter) + ":\\" + *best;
  // The remaining '/' separators become backslashes, so "/srv/d/a/b" under D gives "D:\a\b".
  for (char& c : windows) c = c == '/' ? '\\' : c;
  return windows;
}

}  // namespace qv::platform
