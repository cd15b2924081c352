/*
 * Keeps registry keys and values in registry.ini under a home folder. Each key, after its long
 * root name is shortened, is an INI section, and each value is a "name = value" line. Queries read
 * and parse the whole file on every call. Writes validate the text first, then go through
 * UpdateIniFile with owner-only access, and skip rewriting when nothing would change. The free
 * functions on top seed and read the control's key, the proxy settings and the configuration path.
 * DWORDs are stored as decimal text.
 */
#include "common/platform/registry.h"

#include <array>
#include <cctype>
#include <charconv>

#include "common/platform/ini_file.h"
#include "common/platform/platform_error.h"
#include "common/platform/process.h"

namespace qv::platform {
namespace {

constexpr std::string_view kRegistryFile = "registry.ini";
// The control remembers server logins (user, password, stream key) in the file: only its owner
// may read it.
constexpr FileAccess kRegistryAccess = FileAccess::kOwnerOnly;

struct RootAlias {
  std::string_view longName;
  std::string_view shortName;
};
// Maps each long root name to its short form. NormalizeKey uses it, so "HKEY_LOCAL_MACHINE\X" and
// "HKLM\X" name the same section.
constexpr std::array<RootAlias, 5> kRootAliases{{
    {"HKEY_LOCAL_MACHINE", "HKLM"},
    {"HKEY_CURRENT_USER", "HKCU"},
    {"HKEY_CLASSES_ROOT", "HKCR"},
    {"HKEY_USERS", "HKU"},
    {"HKEY_CURRENT_CONFIG", "HKCC"},
}};

// Uses isspace, so newlines are trimmed too, unlike the INI blank check.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Compares byte by byte through toupper, so "hklm" equals "HKLM".
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// "0x1F" is read in base 16 as 31, and "42" in base 10. A bare "0x" is not longer than 2, so it
// stays base 10 and fails at the 'x'.
Result<std::uint32_t> ParseDword(std::string_view text, std::string_view name) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Rejects "12a" (trailing text), "4294967296" (out of range) and "-1" (no sign allowed for an
  // unsigned number).
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    return MakeError(kErrFormat, std::string(name) + " is not a 32-bit number: \"" +
                                     std::string(text) + "\"");
  }
  return value;
}

Result<void> CheckKeyAndName(std::string_view key, std::string_view name) {
  if (auto checked = CheckIniSection(key); !checked) return checked;
  return CheckIniName(name);
}

// Reads the file; a missing file is an empty registry.
Result<IniTree> ReadTree(const std::filesystem::path& file) {
  auto tree = ReadIniFile(file);
  // Other read errors, such as a malformed file, are passed on.
  if (!tree && tree.error().code == kErrNotFound) return IniTree();
  return tree;
}

}  // namespace

Registry::Registry(std::filesystem::path home) : file_(std::move(home) / kRegistryFile) {}

std::string Registry::NormalizeKey(std::string_view key) {
  key = TrimBlanks(key);
  // The root is the text before the first backslash, or the whole key. For example, "
  // hkey_local_machine\Software\X " becomes "HKLM\Software\X".
  std::string_view root = key.substr(0, key.find('\\'));
  for (const RootAlias& alias : kRootAliases) {
    if (EqualsNoCase(root, alias.longName)) {
      return std::string(alias.shortName) + std::string(key.substr(root.size()));
    }
  }
  return std::string(key);
}

Result<std::string> Registry::QueryString(std::string_view key, std::string_view name) const {
  auto tree = ReadTree(file_);
  if (!tree) return tree.error();
  const std::string* value = FindIniValue(*tree, NormalizeKey(key), name);
  // The error message is just the value name.
  if (value == nullptr) return MakeError(kErrNotFound, std::string(name));
  return *value;
}

Result<std::uint32_t> Registry::QueryDword(std::string_view key, std::string_view name) const {
  auto text = QueryString(key, name);
  if (!text) return text.error();
  return ParseDword(*text, name);
}

Result<bool> Registry::KeyExists(std::string_view key) const {
  auto tree = ReadTree(file_);
  if (!tree) return tree.error();
  auto it = tree->find(NormalizeKey(key));
  // A section with no values counts as missing, just as FormatIni leaves it out of the file.
  return it != tree->not_found() && !it->second.empty();
}

Result<void> Registry::SetString(std::string_view key, std::string_view name,
                                 std::string_view value) {
  std::string section = NormalizeKey(key);
  // Validation happens before locking, so bad text returns without touching the file.
  if (auto checked = CheckKeyAndName(section, name); !checked) return checked;
  if (auto checked = CheckIniValue(value); !checked) return checked;
  return UpdateIniFile(
      file_,
      [&](IniTree& tree) -> Result<bool> {
        const std::string* present = FindIniValue(tree, section, name);
        // An identical value returns false, so the file is not rewritten; the comparison is
        // case-sensitive.
        if (present != nullptr && *present == value) return false;
        SetIniValue(tree, section, name, value);
        return true;
      },
      kRegistryAccess);
}

Result<void> Registry::SetDword(std::string_view key, std::string_view name, std::uint32_t value) {
  // Stored in decimal, for example 255 as "255", which ParseDword reads back.
  return SetString(key, name, std::to_string(value));
}

Result<bool> Registry::SetMissing(std::string_view key, const std::vector<RegistryValue>& values) {
  std::string section = NormalizeKey(key);
  // Every pair is checked before any write, so one bad entry means none are written.
  for (const auto& [name, value] : values) {
    if (auto checked = CheckKeyAndName(section, name); !checked) return checked.error();
    if (auto checked = CheckIniValue(value); !checked) return checked.error();
  }
  bool wrote = false;
  auto updated = UpdateIniFile(
      file_,
      [&](IniTree& tree) -> Result<bool> {
        for (const auto& [name, value] : values) {
          // Values already present are kept as they are, whatever their text.
          if (FindIniValue(tree, section, name) != nullptr) continue;
          SetIniValue(tree, section, name, value);
          wrote = true;
        }
        return wrote;
      },
      kRegistryAccess);
  if (!updated) return updated.error();
  // Reports whether at least one value was added.
  return wrote;
}

Result<bool> Registry::DeleteValue(std::string_view key, std::string_view name) {
  std::string section = NormalizeKey(key);
  bool erased = false;
  auto updated = UpdateIniFile(
      file_,
      [&](IniTree& tree) -> Result<bool> {
        // erased is captured, so the caller learns whether a value existed; false also means no
        // rewrite.
        erased = EraseIniValue(tree, section, name);
        return erased;
      },
      kRegistryAccess);
  if (!updated) return updated.error();
  return erased;
}

Result<bool> EnsureControlKey(Registry& registry, const std::filesystem::path& playerFolder) {
  // Adds whichever of the four control values are missing; values the user already set stay.
  return registry.SetMissing(kControlKey, {
                                              {std::string(kValuePathStorage), "Storage"},
                                              {std::string(kValuePathConfig), "Config"},
                                              {std::string(kValuePathPlayer), playerFolder.string()},
                                              {std::string(kValuePlayerExe), "player"},
                                          });
}

Result<bool> EnsureControlKey(Registry& registry) {
  // The player folder defaults to the folder of the running program.
  auto folder = ExecutableFolder();
  if (!folder) return folder.error();
  return EnsureControlKey(registry, *folder);
}

Result<ControlPaths> ReadControlPaths(const Registry& registry) {
  ControlPaths paths;
  const std::pair<std::string_view, std::string*> fields[] = {
      {kValuePathStorage, &paths.storage},
      {kValuePathConfig, &paths.config},
      {kValuePathPlayer, &paths.playerFolder},
      {kValuePlayerExe, &paths.playerExe},
  };
  // All four values are required: the first one that cannot be read ends the call with its error.
  for (const auto& [name, target] : fields) {
    auto value = registry.QueryString(kControlKey, name);
    if (!value) return value.error();
    *target = std::move(*value);
  }
  return paths;
}

Result<ProxySettings> ReadProxySettings(const Registry& registry) {
  ProxySettings settings;
  auto enable = registry.QueryDword(kInternetSettingsKey, kValueProxyEnable);
  if (!enable) {
    // With no ProxyEnable value, the default-constructed settings are returned as they are.
    if (enable.error().code == kErrNotFound) return settings;
    return enable.error();
  }
  // Only exactly 1 enables the proxy; 2 or any other number leaves it disabled.
  settings.enabled = *enable == 1;
  auto server = registry.QueryString(kInternetSettingsKey, kValueProxyServer);
  if (server) {
    settings.server = std::move(*server);
  } else if (server.error().code != kErrNotFound) {
    return server.error();
  }
  return settings;
}

std::string LocalManagerKey(std::string_view managerKey) {
  if (managerKey == kNotOem) managerKey = " ";
  return "HKLM\\" + std::string(managerKey);
}

Result<std::string> ReadConfigPath(const Registry& registry, std::string_view managerKey) {
  return registry.QueryString(LocalManagerKey(managerKey), kValueConfigPath);
}

}  // namespace qv::platform
