/*
 * Implements the batch scan as a resumable state machine: the file index, the open descriptor, the
 * read offset and the buffer position carry over between NextBatch calls, so each call picks up
 * exactly where the last one stopped. OpenCurrent maps a catalogue id to its index file and
 * decides, through the continuation point or WorthScanning, whether to read it. Refill loads whole
 * entries in chunks, and NextBatch runs each entry through the ConditionMatcher and turns matches
 * into PlayItems. Files that fail or are skipped only add to the statistics.
 */
#include "player/search/index_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/byte_order.h"
#include "common/recording_names.h"

namespace qv::player {
namespace {

constexpr std::size_t kReadChunk = 256 * 1024;  // stays in the cache: 13107 whole entries
// Rounds down to whole entries, 13107 * 20 = 262140 bytes, so a chunk never ends inside an entry.
constexpr std::size_t kChunkBytes = kReadChunk / kIndexEntrySize * kIndexEntrySize;

// Repeats short reads and retries on EINTR; end of file or any other error gives false.
bool PreadAll(int fd, uint8_t* out, std::size_t size, int64_t at) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, at + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

IndexScan::IndexScan(std::vector<uint32_t> ids, std::string cataloguePath, NativePathFn native,
                     std::vector<SearchCondition> conditions, int pageMax, std::optional<PlayItem> from)
    : ids_(std::move(ids)),
      catalogue_(std::move(cataloguePath)),
      native_(std::move(native)),
      matcher_(std::move(conditions)),
      pageMax_(pageMax),
      from_(from),
      buffer_(kChunkBytes) {
  // Only timed conditions matter to the skip rule. One without an absolute span sets
  // anyRecurring_, which forces every file to be read.
  for (const SearchCondition& c : matcher_.conditions()) {
    if (!HasTimeTests(c)) continue;
    if (const auto span = AbsoluteSpan(c))
      spans_.push_back(*span);
    else
      anyRecurring_ = true;
  }
  if (from_) {
    const auto at = std::find(ids_.begin(), ids_.end(), from_->fileId);
    // If the continuation file is not in the catalogue, the scan starts at the first file.
    fileIndex_ = at == ids_.end() ? 0 : static_cast<std::size_t>(at - ids_.begin());
  }
}

bool IndexScan::WorthScanning(const uint8_t* first, const uint8_t* last) {
  const int64_t a = static_cast<int32_t>(LoadU32LE(first + 4));
  const int64_t b = static_cast<int32_t>(LoadU32LE(last + 4));
  // Only the end entries are tested with the matcher, so a match between them is caught by the
  // span test below.
  if (matcher_.TimePasses(a) || matcher_.TimePasses(b)) return true;
  // A recurring window (daily hours, a date span without years) may open and close between
  // the first and the last entry: such a file is always read.
  if (anyRecurring_) return true;
  const int64_t lo = std::min(a, b), hi = std::max(a, b);
  for (const auto& [start, end] : spans_)
    if ((start >= lo && start <= hi) || (end >= lo && end <= hi)) return true;
  return false;
}

int64_t IndexScan::ResumeOffset() {
  // The continuation point is searched in the whole index file.
  int64_t at = 0;
  // Reads the file chunk by chunk and compares the time (bytes 4-7) and the offset field (bytes
  // 16-19). It returns the offset after the matching entry, so the continuation entry itself is
  // not reported again. A read failure or no match gives 0, which rescans the whole file.
  while (at < fileEnd_) {
    const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(fileEnd_ - at, static_cast<int64_t>(kChunkBytes)));
    if (!PreadAll(fd_.get(), buffer_.data(), n, at)) return 0;
    for (std::size_t p = 0; p + kIndexEntrySize <= n; p += kIndexEntrySize) {
      const uint8_t* e = buffer_.data() + p;
      if (static_cast<int32_t>(LoadU32LE(e + 4)) == from_->time && static_cast<int32_t>(LoadU32LE(e + 16)) == from_->offset)
        return at + static_cast<int64_t>(p + kIndexEntrySize);
    }
    at += static_cast<int64_t>(n);
  }
  return 0;
}

bool IndexScan::OpenCurrent() {
  fd_.Reset();
  fileOpen_ = false;
  bufPos_ = bufLen_ = 0;
  const uint32_t id = ids_[fileIndex_];
  const auto stored = ManagedStorePath(id, catalogue_, "idx");
  const auto path = stored ? native_(*stored) : Result<std::filesystem::path>(MakeError(-1, "no path"));
  if (path) fd_.Reset(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_.valid()) {
    ++stats_.filesMissing;
    return false;
  }
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) {
    ++stats_.filesMissing;
    return false;
  }
  // Fixes the end at opening and rounds it down to whole entries. For example, 1005 bytes gives
  // 1000, which is 50 entries, so a partial entry and later appends are left alone.
  fileEnd_ = static_cast<int64_t>(st.st_size) / static_cast<int64_t>(kIndexEntrySize) * static_cast<int64_t>(kIndexEntrySize);
  uint8_t first[kIndexEntrySize], last[kIndexEntrySize];
  if (fileEnd_ == 0 || !PreadAll(fd_.get(), first, kIndexEntrySize, 0) ||
      !PreadAll(fd_.get(), last, kIndexEntrySize, fileEnd_ - static_cast<int64_t>(kIndexEntrySize)))
    return false;  // empty, or cut short since fstat: nothing to read
  readAt_ = 0;
  if (from_ && from_->fileId == id) {
    // The continuation file is read from just after the resume point and bypasses the time rule.
    readAt_ = ResumeOffset();
    from_.reset();
  } else if (!WorthScanning(first, last)) {
    ++stats_.filesSkipped;
    return false;
  }
  // Cleared for every scanned file, so no later file can be taken for the continuation file.
  from_.reset();
  ++stats_.filesScanned;
  fileOpen_ = true;
  return true;
}

bool IndexScan::Refill() {
  if (readAt_ >= fileEnd_) return false;
  const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(fileEnd_ - readAt_, static_cast<int64_t>(kChunkBytes)));
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd_.get(), buffer_.data() + got, want - got, readAt_ + static_cast<int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // cut short by the recorder: what is there is read
    got += static_cast<std::size_t>(n);
  }
  // Drops a partial entry at the end of a short read; readAt_ only advances by whole entries, so
  // those bytes are read again on the next Refill.
  got = got / kIndexEntrySize * kIndexEntrySize;
  if (got == 0) {
    // A read that yields no whole entry ends the file.
    readAt_ = fileEnd_;
    return false;
  }
  readAt_ += static_cast<int64_t>(got);
  bufPos_ = 0;
  bufLen_ = got;
  return true;
}

int IndexScan::NextBatch(std::vector<PlayItem>& out, int batchSize, const std::function<bool()>& cancelled) {
  int count = 0;
  while (count < batchSize && (pageMax_ <= 0 || hits_ < pageMax_)) {
    if (!fileOpen_) {
      if (fileIndex_ >= ids_.size()) break;
      if (!OpenCurrent()) {
        ++fileIndex_;
        continue;
      }
    }
    // Once the buffer is used up and cannot be refilled, the file is closed and the scan moves on
    // to the next id.
    if (bufPos_ >= bufLen_ && !Refill()) {
      fileOpen_ = false;
      fd_.Reset();
      ++fileIndex_;
      continue;
    }
    const uint32_t id = ids_[fileIndex_];
    const uint8_t* first = buffer_.data() + bufPos_;
    const uint8_t* end = buffer_.data() + bufLen_;
    const uint8_t* e = first;
    // The hot loop: one entry after the other, bookkeeping only on a match.
    for (; e < end; e += kIndexEntrySize) {
      if (!matcher_.Matches(e)) continue;
      out.push_back(PlayItemFromIndex(e, id));
      ++count;
      ++hits_;
      if (count >= batchSize || (pageMax_ > 0 && hits_ >= pageMax_)) {
        // Steps past the matched entry, so the next call resumes just after it rather than
        // reporting it twice.
        e += kIndexEntrySize;
        break;
      }
    }
    bufPos_ = static_cast<std::size_t>(e - buffer_.data());
    // Counts only the entries examined in this pass, up to a batch or page stop.
    stats_.entries += (e - first) / static_cast<std::ptrdiff_t>(kIndexEntrySize);
    // Asked once per buffer pass, up to 13107 entries. All positions are already saved, so a later
    // call can still continue.
    if (cancelled && cancelled()) return count;  // asked once per read chunk
  }
  return count;
}

}  // namespace qv::player
