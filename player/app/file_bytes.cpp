/*
 * Reads a whole file through a descriptor in 64 KiB chunks until end of file. It stops at `limit`
 * by either failing or truncating. UniqueFd owns the descriptor on every return path.
 */
#include "player/app/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/platform/unique_fd.h"

namespace qv::player {

Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path, std::size_t limit,
                                           bool refuseLarger) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return MakeError(-1, "cannot open " + path.string() + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return MakeError(-1, "cannot read " + path.string() + ": " + std::strerror(errno));
    if (n == 0) break;
    // bytes.size() never exceeds limit, so this subtraction cannot wrap. Example: with limit
    // 100000 and a 150000-byte file, the first chunk of 65536 fits. The second read leaves room
    // 34464, which either fails or keeps exactly that many bytes.
    const std::size_t room = limit - bytes.size();
    if (static_cast<std::size_t>(n) > room) {
      if (refuseLarger)
        return MakeError(-1, path.string() + " is larger than " + std::to_string(limit) + " bytes");
      bytes.insert(bytes.end(), chunk, chunk + room);
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace qv::player
