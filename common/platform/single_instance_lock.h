// A named lock that one process at a time may hold: the player uses "Mirado Player" to refuse a
// second copy of itself. It is an flock on a lock file, so the system drops it when the holder
// ends in any way, a crash included.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/platform/unique_fd.h"
#include "common/result.h"

namespace qv::platform {

inline constexpr std::string_view kPlayerInstanceName = "Mirado Player";

class SingleInstanceLock {
 public:
  // No file access here; see PathFor.
  explicit SingleInstanceLock(std::string_view name);
  // Releases the lock when held.
  ~SingleInstanceLock() = default;
  SingleInstanceLock(SingleInstanceLock&&) noexcept = default;
  SingleInstanceLock& operator=(SingleInstanceLock&&) noexcept = default;

  // The lock file of a name: "$XDG_RUNTIME_DIR/<name>.lock" when that variable names an absolute
  // folder, else "/tmp/<name>-<uid>.lock"; a '/' in the name becomes '_'.
  static std::filesystem::path PathFor(std::string_view name);

  // Takes the lock without waiting: true when this object now holds it (or already did), false
  // when another holder has it (another process, or another object in this one). An error when
  // the lock file cannot be opened (or is a symbolic link). Not for concurrent use of one object.
  Result<bool> TryAcquire();

  // Gives the lock up; nothing when not held. The file stays for the next holder.
  void Release() { fd_.Reset(); }

  bool held() const { return fd_.valid(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  UniqueFd fd_;
};

}  // namespace qv::platform
