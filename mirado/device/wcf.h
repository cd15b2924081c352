// The settings file of a server (".wcf" in the control's configuration folder, named like the
// disk configuration): exactly 2692 bytes, six 56-byte camera records (camera 1 first) and one
// 2356-byte server record, little-endian. A file of any other length is repaired: set to 2692
// bytes of defaults. Saved through a temporary file and a rename, mode 0600 once it holds a
// login or a key.
//
// What this control keeps in it (every other byte is kept as read, so records written by other
// versions survive):
//   camera record: byte 0 = 1 (record in use); byte 1 = display flags (bit 0 left-right mirror,
//     bit 1 upside-down mirror); u32 at 4 = time display position (0 none, 1 upper-left,
//     2 upper-right, 3 bottom-left, 4 bottom-right); u32 at 8 = PTZ maximum weight; u32 at 12 =
//     PTZ minimum weight and u32 at 16 = PTZ weight, where 0 stands for their defaults (3, 5).
//   server record: texts of 64 bytes at 8, 72 and 136: the user id, the password and the JPEG
//     encryption key of the Info page, "null" when none is kept.
// The recording, motion, relay and beep values of the pages live in the session settings file
// (".wscf") of the recording store.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "mirado/device/ptz.h"

namespace qv::device {

inline constexpr std::size_t kWcfCameraSize = 56;
inline constexpr std::size_t kWcfServerSize = 2356;
inline constexpr std::size_t kWcfSize = 6 * kWcfCameraSize + kWcfServerSize;
static_assert(kWcfSize == 2692);
inline constexpr std::size_t kWcfTextSize = 64;
inline constexpr std::string_view kWcfNoText = "null";

// The default bytes of the whole file. Pure function.
std::vector<uint8_t> WcfDefaults();

struct WcfCamera {
  bool mirrorH = false;
  bool mirrorV = false;
  int timePosition = 0;  // 0-4
  CPtzInfo ptz;
  bool operator==(const WcfCamera&) const = default;
};

struct WcfServer {
  std::string user;      // "" when none is kept
  std::string password;
  std::string jpegKey;
  bool operator==(const WcfServer&) const = default;
};

// The file's content: the bytes as read (kept where this control does not use them) and the
// values it uses, read from them.
class WcfFile {
 public:
  // The defaults.
  WcfFile();
  // Reads `bytes`; a length other than 2692 gives the defaults (repaired = true). Out-of-range
  // values (a time position beyond 4, PTZ weights outside 1..20 or in the wrong order) read as
  // their defaults. Pure function over outside input.
  static WcfFile FromBytes(std::span<const uint8_t> bytes);

  WcfCamera camera(int index) const;          // index 0-5
  void SetCamera(int index, const WcfCamera& c);
  WcfServer server() const;
  void SetServer(const WcfServer& s);        // texts are cut to 63 characters
  bool holdsCredentials() const;
  bool repaired() const { return repaired_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool repaired_ = false;
};

// "<configFolder>/<serverFolder>.wcf". Pure function.
inline std::filesystem::path WcfPath(const std::filesystem::path& configFolder, std::string_view serverFolder) {
  return configFolder / (std::string(serverFolder) + ".wcf");
}

// Opens the settings file: a missing file is created with the defaults, one of the wrong length
// is repaired (and written back at once). An error when it cannot be read or written. Any thread
// (callers serialise access to one file).
Result<WcfFile> OpenWcf(const std::filesystem::path& file);
// Writes the file atomically; 0600 when it holds credentials. Any thread.
Result<void> SaveWcf(const std::filesystem::path& file, const WcfFile& content);

}  // namespace qv::device
