#include "common/platform/single_instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/platform/platform_error.h"

namespace qv::platform {

SingleInstanceLock::SingleInstanceLock(std::string_view name) : path_(PathFor(name)) {}

std::filesystem::path SingleInstanceLock::PathFor(std::string_view name) {
  std::string file(name);
  for (char& c : file) c = c == '/' ? '_' : c;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / (file + ".lock");
  // A shared folder: the uid keeps users apart, and O_NOFOLLOW below keeps planted links out.
  return std::filesystem::path("/tmp") / (file + "-" + std::to_string(::getuid()) + ".lock");
}

Result<bool> SingleInstanceLock::TryAcquire() {
  if (held()) return true;
  UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return SystemError("cannot open lock " + path_.string(), errno);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return SystemError("cannot lock " + path_.string(), errno);
  }
  // The holder's pid, for whoever wonders who holds it; the lock does not depend on it.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd.get(), 0) == 0) {
    [[maybe_unused]] ssize_t written = ::pwrite(fd.get(), pid.data(), pid.size(), 0);
  }
  fd_ = std::move(fd);
  return true;
}

}  // namespace qv::platform
