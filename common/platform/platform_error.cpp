#include "common/platform/platform_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace qv::platform {

std::string ErrnoText(int errnum) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be `buffer`.
  const char* text = ::strerror_r(errnum, buffer, sizeof buffer);
  return text;
}

Error SystemError(std::string_view what, int errnum) {
  std::string message(what);
  message += ": ";
  message += ErrnoText(errnum);
  return MakeError(errnum == ENOENT ? kErrNotFound : kErrSystem, std::move(message));
}

}  // namespace qv::platform
