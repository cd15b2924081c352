/*
 * Wraps a read-only POSIX descriptor for sequential and positioned reads, and reads an event
 * record together with its payload from a second file.
 */
#include "player/playback/file_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qv::player {

bool ReaderFile::Open(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor from being inherited by processes started with exec.
  fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd_.valid();
}

int64_t ReaderFile::Seek(int64_t offset, int origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!fd_.valid() || origin < 0 || origin > 2) return -1;
  const off_t at = ::lseek(fd_.get(), offset, kWhence[origin]);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

int ReaderFile::Read(std::span<uint8_t> buffer) {
  if (!fd_.valid()) return -1;
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(fd_.get(), buffer.data() + done, buffer.size() - done);
    // An interrupted call is retried. End of file stops the loop, so a short count means the file
    // ended. An error returns -1 even when bytes were already read.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int>(done);
}

bool ReaderFile::ReadAt(int64_t offset, std::span<uint8_t> buffer) {
  if (!fd_.valid() || offset < 0) return false;
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::pread(fd_.get(), buffer.data() + done, buffer.size() - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Unlike Read, end of file counts as failure here, because the whole span must be filled.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace qv::player

namespace qv::player {

int ReadEventWithPayload(ReaderFile& events, const std::filesystem::path& payloadPath, std::span<uint8_t> buffer) {
  constexpr std::size_t kRecord = 20;
  if (buffer.size() < kRecord || events.Read(buffer.first(kRecord)) != static_cast<int>(kRecord)) return -1;
  const auto field = [&](std::size_t at) {
    return static_cast<int32_t>(buffer[at] | buffer[at + 1] << 8 | buffer[at + 2] << 16 |
                                static_cast<uint32_t>(buffer[at + 3]) << 24);
  };
  const int32_t offset = field(12), length = field(16);
  // With a 102,400-byte buffer the payload may be up to 102,380 bytes; a payload length of 200
  // makes the result 220.
  if (offset < 0 || length < 0 || static_cast<std::size_t>(length) > buffer.size() - kRecord) return -1;
  if (length > 0) {
    // A zero-length payload never opens the payload file; otherwise that file is opened afresh on
    // each call.
    ReaderFile payload;
    if (!payload.Open(payloadPath) || !payload.ReadAt(offset, buffer.subspan(kRecord, static_cast<std::size_t>(length))))
      return -1;
  }
  return static_cast<int>(kRecord) + length;
}

}  // namespace qv::player
