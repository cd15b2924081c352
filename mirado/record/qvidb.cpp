// CQViDB: the frame writer. One record = the fixed header (and its extension), the name blocks
// the server left out, the rest of the JPEG stream; then its 20-byte index entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/byte_order.h"
#include "common/frame_record.h"
#include "common/index_entry.h"
#include "common/recording_names.h"
#include "mirado/record/disk_manager.h"

namespace qv::record {

namespace fs = std::filesystem;
using platform::UniqueFd;

// Closes under lock_. The qualified call drops the index before the base closes its data files.
CQViDB::~CQViDB() {
  std::lock_guard lock(lock_);
  CQViDB::CloseFiles();
}

// These names go into records that arrive without a server or camera name block.
void CQViDB::SetNames(std::string_view serverName, const std::array<std::string, 6>& cameraNames) {
  std::lock_guard lock(lock_);
  serverName_ = serverName;
  cameraNames_ = cameraNames;
}

// O_CREAT means a missing index is created empty. A length that is not a whole number of entries
// is cut back. With 20-byte entries, 1050 bytes becomes 1040, dropping the half-written last
// entry. Returns false only when the file cannot be opened, examined or cut.
bool CQViDB::VerifyIndexFile(const fs::path& nativeIndex) {
  UniqueFd fd(::open(nativeIndex.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    log_.Error(std::string(kMsgVerifyIdxError) + ": " + nativeIndex.string());
    Tell(kMsgVerifyIdxError, platform::kMbOk | platform::kMbIconError);
    return false;
  }
  const auto length = static_cast<uint64_t>(st.st_size);
  const uint64_t whole = length - length % kIndexEntrySize;
  if (whole != length) {
    log_.Warning(std::string(kMsgVerifyIdx) + ": " + nativeIndex.string() + " cut from " + std::to_string(length) +
                 " to " + std::to_string(whole) + " bytes");
    Tell(kMsgVerifyIdx, platform::kMbOk | platform::kMbIconWarning);
    if (::ftruncate(fd.get(), static_cast<off_t>(whole)) != 0) {
      Tell(kMsgVerifyIdxError, platform::kMbOk | platform::kMbIconError);
      return false;
    }
  }
  // The stored length changes only while an index is open; WriteFrame truncates back to it after a
  // partial entry.
  if (idxFd_.valid()) idxLength_ = whole;
  return true;
}

// Returns 0 in every case; with no index path there is nothing to verify.
int CQViDB::VerifyIdx() {
  if (idxPath_.empty()) return 0;
  auto native = Native(idxPath_);
  if (native) VerifyIndexFile(*native);
  return 0;
}

bool CQViDB::OpenFiles(const std::string& dataPath, char mode) {
  const auto idxPath = IndexPathOf(dataPath);
  auto native = idxPath ? Native(*idxPath) : Result<fs::path>(MakeError(-1, "not a recording path"));
  if (!native) {
    ComposeError(ENOENT, dataPath);
    return false;
  }
  // Verified before opening for append so new entries start on an entry boundary. Its result is
  // not checked, so the open goes ahead anyway.
  VerifyIndexFile(*native);
  // Mode 'w' empties the index; O_APPEND places every entry at the end.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (mode == 'w' ? O_TRUNC : 0);
  UniqueFd fd(::open(native->c_str(), flags, 0644));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    ComposeError(errno, *idxPath);
    return false;
  }
  idxFd_ = std::move(fd);
  idxPath_ = *idxPath;
  idxLength_ = static_cast<uint64_t>(st.st_size);
  // The four characters before the extension, e.g. "0012" of REC_0012.idx.
  log_.Trace("\n\n=>INSERT IDB(" + idxPath->substr(idxPath->size() - 8, 4) + ")");
  // If the data file cannot be opened, the index is closed again, so both files are open or
  // neither.
  if (!CDiskManager::OpenFiles(dataPath, mode)) {
    idxFd_.Reset();
    return false;
  }
  return true;
}

void CQViDB::CloseFiles() {
  idxFd_.Reset();
  CDiskManager::CloseFiles();
}

void CQViDB::DeleteOldestFile(CDiskEntry& disk) {
  const CFileEntry* oldest = disk.files.Oldest();
  if (!oldest) return;
  // The four characters at positions 4 to 7 of the data file name name its index file on the same
  // disk.
  const std::string digits = oldest->name.substr(4, 4);
  const std::string idx = disk.name + storagePath_ + "\\REC_" + digits + ".idx";
  // The oldest file may be the one being written on the current disk, so it is closed before
  // removal.
  if (oldest->number == openNumber_ && &disk == disks_.Current()) CloseFiles();
  auto native = Native(idx);
  struct stat st {};
  if (native && ::stat(native->c_str(), &st) == 0) {
    // The used total drops by the index size before the file is unlinked.
    AddUsed(-static_cast<int64_t>(st.st_size));
    ::unlink(native->c_str());
  }
  log_.Trace("\n\n<=DELETE IDB(" + digits + ")");
  CDiskManager::DeleteOldestFile(disk);
}

// Returns 0 when the path has no index name or the index cannot be examined.
uint64_t CQViDB::GetIndexLength(const std::string& dataPath) {
  const auto idx = IndexPathOf(dataPath);
  if (!idx) return 0;
  auto native = Native(*idx);
  struct stat st {};
  if (!native || ::stat(native->c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool CQViDB::WriteFrame(const std::array<uint8_t, 24>& serverBlock, const std::array<uint8_t, 24>& cameraBlock,
                        const uint8_t* frame) {
  CDiskEntry* disk = disks_.Current();
  CFileEntry* file = disk ? disk->files.Newest() : nullptr;
  // Needs the current disk's newest file and both descriptors open.
  if (!file || !dataFd_.valid() || !idxFd_.valid()) return false;
  const FrameHeaderView h(frame);
  const uint32_t total = h.TotalLength();
  const std::size_t head = (h.Flags() & frame_flags::kExtension) ? kFrameHeaderSize + kHeaderExtensionSize
                                                                  : kFrameHeaderSize;
  // Built before writing, so the entry gets the data file's size before this record, which is the
  // record's offset.
  const IndexEntryBytes entry =
      EncodeIndexEntry(MakeIndexEntry(h, static_cast<uint32_t>(std::time(nullptr)), file->size));

  // One system call for the record's parts: a crash leaves the record whole or cut, never mixed.
  iovec parts[4];
  int count = 0;
  std::size_t blocks = 0;
  parts[count++] = {const_cast<uint8_t*>(frame), head};
  // A block whose first byte is 0 was left empty by RecordFrame because the server sent that name,
  // so it is skipped.
  for (const auto* block : {&serverBlock, &cameraBlock})
    if ((*block)[0] != 0) {
      parts[count++] = {const_cast<uint8_t*>(block->data()), kNameBlockSize};
      blocks += kNameBlockSize;
    }
  // total already counts the added blocks, so this is the frame's own bytes after the header.
  parts[count++] = {const_cast<uint8_t*>(frame + head), total - head - blocks};
  const std::size_t want = total;
  std::size_t done = 0;
  int first = 0;
  // writev may write less than asked. EINTR retries, and a short count skips finished parts and
  // moves into the part it stopped in. 0 or an error ends the loop.
  while (done < want) {
    const ssize_t n = ::writev(dataFd_.get(), parts + first, count - first);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    auto left = static_cast<std::size_t>(n);
    while (first < count && left >= parts[first].iov_len) left -= parts[first++].iov_len;
    if (left > 0) {
      parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  // Kept before later calls can change errno.
  const int writeErrno = errno;
  // Counts what reached the disk even on failure, so the file size stays the offset of the next
  // record.
  AddUsed(static_cast<int64_t>(done));
  file->size += static_cast<uint32_t>(done);
  if (done < want) {
    // The disk is full or failing: the next frame counts it as full and moves on.
    writeError_ = true;
    ComposeError(writeErrno, DataPath(*disk, file->number));
    return false;
  }
  // The index entry is written only after the whole record is in the data file.
  ssize_t n;
  do n = ::write(idxFd_.get(), entry.data(), entry.size());
  while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(entry.size())) {
    // Never leave a partial entry behind: later entries would all be misaligned.
    if (n > 0 && ::ftruncate(idxFd_.get(), static_cast<off_t>(idxLength_)) != 0) writeError_ = true;
    writeError_ = true;
    ComposeError(n < 0 ? errno : ENOSPC, idxPath_);
    return false;
  }
  // idxLength_ stays at the last whole-entry length, the point a partial entry is cut back to.
  idxLength_ += entry.size();
  AddUsed(static_cast<int64_t>(entry.size()));
  return true;
}

bool CQViDB::RecordFrame(uint8_t* frame, std::size_t length, int cameraIndex) {
  // Check the record against the bytes given before anything is changed or written.
  auto layout = ParseFrameRecord(std::span<const uint8_t>(frame, length));
  // Refusals are counted under lock_ because RecordFrame is called from several camera threads.
  if (!layout || cameraIndex < 0 || cameraIndex >= 6) {
    std::lock_guard lock(lock_);
    ++framesRefused_;
    return false;
  }
  if (!initialised_ || stopped_) {
    std::lock_guard lock(lock_);
    ++framesRefused_;
    return false;
  }
  uint16_t headerLength = layout->headerLength;
  uint32_t total = layout->totalLength;
  uint16_t flags = layout->flags;
  std::array<uint8_t, kNameBlockSize> serverBlock{}, cameraBlock{};
  busy_ = true;
  Locked lock(*this);
  // For each name the server left out, a block is built and the header length, total length and
  // flags grow to include it. The stored header then describes the record WriteFrame produces.
  if (!(flags & frame_flags::kServerName)) {
    serverBlock = MakeNameBlock(kServerNameBlock, serverName_);
    headerLength = static_cast<uint16_t>(headerLength + kNameBlockSize);
    total += kNameBlockSize;
    flags |= frame_flags::kServerName;
  }
  if (!(flags & frame_flags::kCameraName)) {
    cameraBlock = MakeNameBlock(kCameraNameBlock, cameraNames_[static_cast<std::size_t>(cameraIndex)]);
    headerLength = static_cast<uint16_t>(headerLength + kNameBlockSize);
    total += kNameBlockSize;
    flags |= frame_flags::kCameraName;
  }
  // Checked on the original length: adding up to two blocks must still fit the 16-bit field.
  // Otherwise the frame is refused with its header untouched.
  bool ok = layout->headerLength <= 0xFFFF - 2 * kNameBlockSize;
  if (ok) {
    SetHeaderLength(frame, headerLength);
    SetTotalLength(frame, total);
    SetFlags(frame, static_cast<uint16_t>(flags & ~frame_flags::kTableModeMask));
    frame[frame_offset::kZeroByte] = 0;
    // Space is made, a file is prepared, then the frame is written, and the first false stops the
    // chain. stopped_ is read again after the lock is taken.
    ok = !stopped_ && EnsureSpace() && PrepareFile() && WriteFrame(serverBlock, cameraBlock, frame);
  }
  // Every call that gets this far is counted as written or refused.
  ++(ok ? framesWritten_ : framesRefused_);
  busy_ = false;
  return ok;
}

}  // namespace qv::record
