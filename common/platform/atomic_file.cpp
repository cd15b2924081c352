/*
 * Writes a whole file by filling a uniquely named hidden temporary file beside the target, setting
 * its mode, flushing and closing it, then renaming it over the target and flushing the folder.
 * WriteFileAtomically drives these steps through FillTemporary and SyncFolder, and removes the
 * temporary file on any failure up to and including the rename. The mode comes from the old
 * target's bits, read before the rename replaces it. Whole files are read in 8 KiB chunks.
 */
#include "common/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/platform/platform_error.h"
#include "common/platform/unique_fd.h"

namespace qv::platform {
namespace {

// write may accept fewer bytes than asked, so the loop drops what was written and retries the
// rest; an interrupted call is simply repeated.
Result<void> WriteAll(int fd, std::string_view content, const std::string& name) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("cannot write " + name, errno);
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

mode_t ModeFor(const std::filesystem::path& target, FileAccess access) {
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // Owner-only keeps an existing file's owner, set-id and sticky bits (0644 becomes 0600) and uses
  // 0600 for a new one; kKeep copies all permission bits.
  if (access == FileAccess::kOwnerOnly) return exists ? (st.st_mode & 07700) : 0600;
  return exists ? (st.st_mode & 07777) : 0644;
}

// Makes the rename itself durable. A failure here leaves a correct file that a power loss might
// roll back to the old one, so it is logged rather than reported.
void SyncFolder(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid() || ::fsync(dir.get()) != 0) {
    Logger("platform").Warning("cannot flush folder " + folder.string() + ": " + ErrnoText(errno));
  }
}

// Fills the temporary file; on success the caller renames it.
Result<void> FillTemporary(UniqueFd fd, const std::string& tempName, std::string_view content,
                           mode_t mode) {
  if (auto written = WriteAll(fd.get(), content, tempName); !written) return written;
  if (::fchmod(fd.get(), mode) != 0) return SystemError("cannot set mode of " + tempName, errno);
  if (::fsync(fd.get()) != 0) return SystemError("cannot flush " + tempName, errno);
  // Release hands the descriptor to an explicit close, so a failing close is returned as an error
  // instead of being lost.
  if (::close(fd.Release()) != 0) return SystemError("cannot close " + tempName, errno);
  return {};
}

}  // namespace

Result<void> WriteFileAtomically(const std::filesystem::path& target, std::string_view content, FileAccess access) {
  if (target.filename().empty()) {
    return MakeError(kErrInvalid, "not a file name: " + target.string());
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // For target "/etc/qv/drives.ini" the pattern is "/etc/qv/.drives.ini.XXXXXX"; mkostemp rewrites
  // the six X in a writable copy, and tempName is refreshed from that copy below.
  std::string tempName = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> pattern(tempName.begin(), tempName.end());
  pattern.push_back('\0');
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) return SystemError("cannot create a temporary file in " + folder.string(), errno);
  tempName = pattern.data();

  auto filled = FillTemporary(std::move(fd), tempName, content, ModeFor(target, access));
  if (filled && ::rename(tempName.c_str(), target.c_str()) != 0) {
    filled = SystemError("cannot replace " + target.string(), errno);
  }
  if (!filled) {
    ::unlink(tempName.c_str());
    return filled;
  }
  SyncFolder(folder);
  return {};
}

Result<void> WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> content,
                                 FileAccess access) {
  return WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()),
                             access);
}

Result<std::string> ReadWholeFile(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return SystemError("cannot open " + file.string(), errno);
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("cannot read " + file.string(), errno);
    }
    if (n == 0) return content;
    content.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace qv::platform
