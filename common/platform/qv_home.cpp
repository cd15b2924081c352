#include "common/platform/qv_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {
namespace {

std::optional<std::string> NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string AccountHome() {
  if (auto home = NonEmptyEnv("HOME")) return *home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "/";  // an account without a home: the data folder still has a definite place
}

}  // namespace

std::filesystem::path QvHome() {
  if (auto home = NonEmptyEnv("QV_HOME")) return *home;
  // The base-directory rules ignore a relative XDG_DATA_HOME.
  if (auto data = NonEmptyEnv("XDG_DATA_HOME"); data && data->front() == '/') {
    return std::filesystem::path(*data) / "mirado";
  }
  return std::filesystem::path(AccountHome()) / ".local" / "share" / "mirado";
}

}  // namespace qv::platform
