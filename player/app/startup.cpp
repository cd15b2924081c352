/*
 * Start-up helpers: the product name shown to the user, the single-instance check with its
 * message, the window title with its build date, and the folder of the running program.
 */
#include "player/app/startup.h"

#include <cstdio>

namespace qv::player {

std::string ProductName(std::string_view resource) {
  return resource == "NOT OEM" ? std::string(platform::kPlayerInstanceName) : std::string(resource);
}

std::string AnotherInstanceMessage(std::string_view productName) {
  return "Another " + std::string(productName) + " is now running !";
}

Result<platform::SingleInstanceLock> AcquirePlayerInstance() {
  platform::SingleInstanceLock lock(platform::kPlayerInstanceName);
  auto held = lock.TryAcquire();
  if (!held) return MakeError(-1, held.error().message);
  // Code 1 means another instance holds the lock, while -1 means the lock itself failed, so
  // callers can tell the two apart.
  if (!*held) return MakeError(1, AnotherInstanceMessage(ProductName()));
  return lock;
}

std::string WindowTitle(std::string_view productName, int year, int month, int day) {
  char date[16];
  // year % 100 keeps two digits, so the date reads YYMMDD with each part zero-padded.
  std::snprintf(date, sizeof date, "%02d%02d%02d", year % 100, month, day);
  return std::string(productName) + "  (" + std::string(kPlayerVersion) + "." + date + ")";
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Falls back to the current folder when /proc/self/exe cannot be read.
  return ec ? std::filesystem::path(".") : self.parent_path();
}

}  // namespace qv::player
