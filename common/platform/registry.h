// The machine's installation settings: named values under key paths, kept in the INI file
// $QV_HOME/registry.ini with one section per key path ("[HKLM\Software\Halvorn Dudo\Mirado IE-A]")
// and one "name = value" line per value ("Path - Storage = Storage").
//
// A Registry object holds only the file's place: every query reads the file as it is now and
// every change is a locked read-modify-write replaced atomically, so a control, a player and a
// text editor may all use the file at the same time. The control keeps remembered logins in it,
// so every change leaves the file readable by its owner only (mode 0600). All member functions
// are thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/qv_home.h"
#include "common/result.h"

namespace qv::platform {

// The live-view control's installation key and its values.
inline constexpr std::string_view kControlKey = "HKLM\\Software\\Halvorn Dudo\\Mirado IE-A";
inline constexpr std::string_view kValuePathStorage = "Path - Storage";
inline constexpr std::string_view kValuePathConfig = "Path - Config";
inline constexpr std::string_view kValuePathPlayer = "Path - Player";
inline constexpr std::string_view kValuePlayerExe = "File Name - Player EXE";

// The per-user Internet settings that may name a proxy for the control's requests.
inline constexpr std::string_view kInternetSettingsKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr std::string_view kValueProxyEnable = "ProxyEnable";
inline constexpr std::string_view kValueProxyServer = "ProxyServer";

// The value under the local recording manager's key that names its configuration folder.
inline constexpr std::string_view kValueConfigPath = "Config Path";

// The text a product string resource holds when no product-specific name is configured.
inline constexpr std::string_view kNotOem = "NOT OEM";

// A value to write: name and text.
using RegistryValue = std::pair<std::string, std::string>;

class Registry {
 public:
  // A registry kept in `home`/registry.ini. No file access here.
  explicit Registry(std::filesystem::path home = QvHome());

  const std::filesystem::path& file() const { return file_; }

  // Key paths are compared without regard to case, blanks at either end are ignored and the
  // long root names are accepted for the short ones (HKEY_LOCAL_MACHINE = HKLM, HKEY_CURRENT_USER
  // = HKCU, HKEY_CLASSES_ROOT = HKCR, HKEY_USERS = HKU, HKEY_CURRENT_CONFIG = HKCC).
  static std::string NormalizeKey(std::string_view key);

  // The text of a value. kErrNotFound (message: the value's name) when the key or the value is
  // missing, or when there is no file yet; kErrFormat when the file does not parse.
  Result<std::string> QueryString(std::string_view key, std::string_view name) const;

  // A 32-bit number value, written in decimal or as 0x-hexadecimal. kErrNotFound as above;
  // kErrFormat when the text is not such a number.
  Result<std::uint32_t> QueryDword(std::string_view key, std::string_view name) const;

  // Whether the key has at least one value. kErrFormat when the file does not parse.
  Result<bool> KeyExists(std::string_view key) const;

  // Writes one value (creating the file, key and value as needed). kErrInvalid when a text
  // would not read back unchanged (line breaks, blanks at either end, '=' or a leading '[', '#'
  // or ';' in a name, ']' in a key); kErrFormat when the present file does not parse (it is
  // left as it is).
  Result<void> SetString(std::string_view key, std::string_view name, std::string_view value);
  Result<void> SetDword(std::string_view key, std::string_view name, std::uint32_t value);

  // Writes each value that the key does not have yet; present values are left alone. Returns
  // true when something was written. Same errors as SetString.
  Result<bool> SetMissing(std::string_view key, const std::vector<RegistryValue>& values);

  // Removes a value; false when it was not there.
  Result<bool> DeleteValue(std::string_view key, std::string_view name);

 private:
  std::filesystem::path file_;
};

// The control's installation paths, as the installer writes them.
struct ControlPaths {
  std::string storage;       // "Path - Storage": folder under each drive root, e.g. "Storage"
  std::string config;        // "Path - Config": configuration folder base
  std::string playerFolder;  // "Path - Player": folder of the player program
  std::string playerExe;     // "File Name - Player EXE": the player program's file name
};

// Writes the control's key as an installer would on first run: each of its four values that is
// missing gets its default (storage "Storage", config "Config", player folder `playerFolder`,
// player program "player"); values already there are kept. True when something was written.
Result<bool> EnsureControlKey(Registry& registry, const std::filesystem::path& playerFolder);

// As above, with the folder of the running program as the player's folder (the player is built
// next to the control host). kErrSystem when that folder cannot be found.
Result<bool> EnsureControlKey(Registry& registry);

// Reads the four values of the control's key. A missing value gives kErrNotFound whose message
// is that value's name.
Result<ControlPaths> ReadControlPaths(const Registry& registry);

// The proxy setting of the Internet settings key. A missing key or value means no proxy.
struct ProxySettings {
  bool enabled = false;  // "ProxyEnable" is exactly 1
  std::string server;    // "ProxyServer" as stored, e.g. "http=10.0.0.1:8080;https=..."
};

// kErrFormat when the file does not parse or "ProxyEnable" is not a number.
Result<ProxySettings> ReadProxySettings(const Registry& registry);

// The local recording manager's key: "HKLM\" followed by `managerKey`, where the text "NOT OEM"
// stands for a single blank (as the player's string resource has it).
std::string LocalManagerKey(std::string_view managerKey);

// "Config Path" under the local recording manager's key (see LocalManagerKey): the folder, in
// the stored (drive-letter) form, of that manager's configuration files. kErrNotFound when
// missing.
Result<std::string> ReadConfigPath(const Registry& registry, std::string_view managerKey);

}  // namespace qv::platform
