// A read-only file of a reader: the descriptor, whether it is open, and what it was opened for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/platform/unique_fd.h"

namespace qv::player {

class ReaderFile {
 public:
  // Opens `path` read-only (others may still write it: the control appends while we read).
  bool Open(const std::filesystem::path& path);
  void Close() { fd_.Reset(); }
  bool is_open() const { return fd_.valid(); }

  // The new position from `origin` (0 begin, 1 current, 2 end), or -1.
  int64_t Seek(int64_t offset, int origin);
  // Reads up to buffer.size() bytes at the position; the count, or -1.
  int Read(std::span<uint8_t> buffer);
  // Reads exactly buffer.size() bytes at `offset` (position unchanged); false otherwise.
  bool ReadAt(int64_t offset, std::span<uint8_t> buffer);

  uint32_t fileId = 0;  // what the managed-store reader opened it for

 private:
  platform::UniqueFd fd_;
};

}  // namespace qv::player

namespace qv::player {

// Reads the 20-byte event record at `events`' position into `buffer`, then its payload
// (offset at record offset 12, length at 16) from the event data file `payloadPath` into the
// bytes after it. 20 + payload length, or -1: short record, negative fields, a payload that
// does not fit `buffer`, or one that cannot be read whole.
int ReadEventWithPayload(ReaderFile& events, const std::filesystem::path& payloadPath, std::span<uint8_t> buffer);

}  // namespace qv::player
