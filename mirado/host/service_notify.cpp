/*
 * Sends one datagram holding the given state to the Unix socket named by NOTIFY_SOCKET. It returns
 * false when the variable is unset, empty or malformed, when the socket cannot be created, or when
 * the send fails or is short.
 */
#include "mirado/host/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/platform/unique_fd.h"

namespace qv::host {

bool NotifyServiceManager(std::string_view state) {
  const char* socketName = std::getenv("NOTIFY_SOCKET");
  if (!socketName || !*socketName) return false;
  const std::string name(socketName);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name must be shorter than sun_path and must start with '/' for a path or '@' for an
  // abstract name.
  if (name.size() >= sizeof address.sun_path || (name[0] != '/' && name[0] != '@')) return false;
  std::memcpy(address.sun_path, name.data(), name.size());
  // An abstract socket name begins with a NUL byte in sun_path, so the '@' is replaced by one.
  if (name[0] == '@') address.sun_path[0] = '\0';  // an abstract socket
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  // The length covers exactly the name's bytes with no terminating NUL, since every byte of an
  // abstract name is part of it.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  return ::sendto(fd.get(), state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                  length) == static_cast<ssize_t>(state.size());
}

}  // namespace qv::host
