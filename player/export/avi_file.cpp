/*
 * Writes a one-stream AVI file in place through positioned writes: Create lays down the whole
 * header block with zeroed size, count and index fields and notes where each one lies, Append adds
 * one frame chunk and then rewrites those fields, and Close appends the index and syncs. A
 * little-endian builder assembles each header or index before it is written. Chunks are appended
 * under a placeholder id and renamed only once whole, and the header counts are raised only after
 * that rename. When a RIFF part would pass its size limit, the part is closed with its own index
 * and a new RIFF 'AVIX' part is started; the reserved JUNK chunk then becomes the super index.
 */
#include "player/export/avi_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "common/byte_order.h"
#include "common/log.h"
#include "common/platform/platform_error.h"

namespace qv::player {
namespace {

constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kList = FourCC("LIST");
constexpr uint32_t kJunk = FourCC("JUNK");
constexpr uint32_t kFrameChunk = FourCC("00dc");
constexpr std::size_t kAvihSize = 56;
constexpr std::size_t kStrhSize = 56;
constexpr std::size_t kBitmapHeaderSize = 40;
constexpr std::size_t kDmlhSize = 248;
// Each of these index headers is six 32-bit words; an indx entry is a 64-bit offset plus two
// 32-bit words, and an ix00 entry is two 32-bit words.
constexpr std::size_t kIndexHeaderSize = 24;     // indx and ix00 after their chunk header
constexpr std::size_t kSuperEntrySize = 16;
constexpr std::size_t kStdEntrySize = 8;
constexpr std::size_t kIdx1EntrySize = 16;

// A little-endian byte builder for the headers.
class Bytes {
 public:
  void U32(uint32_t v) {
    uint8_t b[4];
    StoreU32LE(b, v);
    data_.insert(data_.end(), b, b + 4);
  }
  void U16(uint16_t v) {
    uint8_t b[2];
    StoreU16LE(b, v);
    data_.insert(data_.end(), b, b + 2);
  }
  // The low word is stored first, so the whole value stays little-endian.
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void U8(uint8_t v) { data_.push_back(v); }
  void Zeros(std::size_t n) { data_.insert(data_.end(), n, 0); }
  void Append(std::span<const uint8_t> b) { data_.insert(data_.end(), b.begin(), b.end()); }
  // Starts a LIST (or RIFF) whose size is set by End; returns its position.
  std::size_t Begin(uint32_t id, uint32_t type) {
    const std::size_t at = data_.size();
    U32(id);
    U32(0);
    U32(type);
    return at;
  }
  // The size excludes the id and size fields but counts the type word. An empty LIST ends with
  // size 4.
  void End(std::size_t at) { StoreU32LE(&data_[at + 4], static_cast<uint32_t>(data_.size() - at - 8)); }
  std::size_t pos() const { return data_.size(); }
  std::span<const uint8_t> bytes() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

Logger& Log() {
  static Logger log("avi");
  return log;
}

}  // namespace

// Only a file that is still open is finished here; Close can fail but a destructor cannot return,
// so the error is only logged.
AviFile::~AviFile() {
  if (!fd_.valid()) return;
  if (auto r = Close(); !r) Log().Error(r.error().message);
}

// An errno of 0 is reported as EIO, so the result always carries a system reason.
Error AviFile::Failed(const char* what, int errnum) const {
  return platform::SystemError(std::string(what) + " " + path_, errnum ? errnum : EIO);
}

namespace {

// Where the header fields that grow with the file lie.
struct FieldPositions {
  std::size_t avihFlags = 0, avihFrames = 0, avihBuffer = 0;
  std::size_t strhLength = 0, strhBuffer = 0;
  std::size_t indx = 0, dmlhFrames = 0, movi = 0;
};

void PutAvih(Bytes& b, const AviStreamFormat& f, FieldPositions& at) {
  b.U32(FourCC("avih"));
  b.U32(kAvihSize);
  // Integer division: 30 fps gives 33333.
  b.U32(static_cast<uint32_t>(1000000 / f.fps));  // microseconds per frame
  b.Zeros(8);                                      // bytes per second, padding
  at.avihFlags = b.pos();
  b.U32(0);
  at.avihFrames = b.pos();
  b.U32(0);
  b.U32(0);  // initial frames
  b.U32(1);  // streams
  at.avihBuffer = b.pos();
  b.U32(0);
  b.U32(static_cast<uint32_t>(f.width));
  b.U32(static_cast<uint32_t>(f.height));
  b.Zeros(16);
}

// The stream header: "vids", handler "MSVC", scale 100, rate 100 x fps, the frame rectangle.
void PutStrh(Bytes& b, const AviStreamFormat& f, FieldPositions& at) {
  b.U32(FourCC("strh"));
  b.U32(kStrhSize);
  b.U32(FourCC("vids"));
  b.U32(kAviHandlerMsvc);
  b.Zeros(12);  // flags, priority, language, initial frames
  b.U32(kAviTimeScale);
  // Rate over scale gives the frame rate, for example 3000 / 100 = 30 fps.
  b.U32(kAviTimeScale * static_cast<uint32_t>(f.fps));
  b.U32(0);  // start
  at.strhLength = b.pos();
  b.U32(0);
  at.strhBuffer = b.pos();
  b.U32(0);
  b.Zeros(8);  // quality, sample size
  b.U16(0);
  b.U16(0);
  b.U16(static_cast<uint16_t>(f.width));
  b.U16(static_cast<uint16_t>(f.height));
}

// The stream format: the codec's bitmap header and its palette.
void PutStrf(Bytes& b, const AviStreamFormat& f) {
  b.U32(FourCC("strf"));
  b.U32(static_cast<uint32_t>(kBitmapHeaderSize + f.palette.size()));
  b.U32(kBitmapHeaderSize);
  b.U32(static_cast<uint32_t>(f.width));
  b.U32(static_cast<uint32_t>(f.height));
  b.U16(1);
  b.U16(f.bitCount);
  b.U32(f.compression);
  // Bytes of one uncompressed image, rounded up to whole bytes: 320 x 240 at 24 bits gives 230400.
  b.U32(static_cast<uint32_t>((uint64_t{uint32_t(f.width)} * uint32_t(f.height) * f.bitCount + 7) / 8));
  b.Zeros(8);  // pixels per metre
  // The palette holds 4 bytes per colour, so this is its colour count.
  b.U32(static_cast<uint32_t>(f.palette.size() / 4));
  b.U32(0);
  b.Append(f.palette);
}

// Builds every header in memory and records in `at` the field positions that Append and Close
// rewrite later. With these sizes, avih's flags land at byte 44 and strh's length at byte 140. The
// JUNK reservation must be sized for `superEntries` now, because the headers never move once the
// movi list follows them.
Bytes Headers(const AviStreamFormat& f, int superEntries, FieldPositions& at) {
  Bytes b;
  const std::size_t riff = b.Begin(kRiff, FourCC("AVI "));
  const std::size_t hdrl = b.Begin(kList, FourCC("hdrl"));
  PutAvih(b, f, at);
  const std::size_t strl = b.Begin(kList, FourCC("strl"));
  PutStrh(b, f, at);
  PutStrf(b, f);
  // Room for the super index, a JUNK chunk until the file goes on in OpenDML.
  at.indx = b.pos();
  // A 24-byte header plus 16 bytes per part; the default 256 parts reserve 4120 bytes.
  const std::size_t indxSize = kIndexHeaderSize + kSuperEntrySize * static_cast<std::size_t>(superEntries);
  b.U32(kJunk);
  b.U32(static_cast<uint32_t>(indxSize));
  b.Zeros(indxSize);
  b.End(strl);
  const std::size_t odml = b.Begin(kList, FourCC("odml"));
  b.U32(FourCC("dmlh"));
  b.U32(kDmlhSize);
  at.dmlhFrames = b.pos();
  b.Zeros(kDmlhSize);
  b.End(odml);
  b.End(hdrl);
  // The movi list is the last item and is still empty, so its size is 4 until frames are counted.
  at.movi = b.Begin(kList, FourCC("movi"));
  b.End(riff);
  return b;
}

}  // namespace

// Checks the format before touching the disk. It writes every header in one go and only then
// adopts the recorded field positions and resets the counters, so a reused object starts from a
// fresh state.
Result<void> AviFile::Create(const std::string& path, const AviStreamFormat& f, AviLimits limits) {
  path_ = path;
  // The 32767 bound keeps width and height within the 16-bit fields of the strh rectangle. The
  // palette must be whole 4-byte entries, and at least one super index entry is needed for the
  // first part.
  if (f.width <= 0 || f.height <= 0 || f.width > 32767 || f.height > 32767 || f.fps <= 0 || f.palette.size() % 4 ||
      limits.superIndexEntries < 1)
    return MakeError(platform::kErrInvalid, "AVI stream format out of range");
  limits_ = limits;
  FieldPositions at;
  const Bytes headers = Headers(f, limits.superIndexEntries, at);
  // O_TRUNC replaces any file already at `path`.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Failed("cannot create", errno);
  fd_.Reset(fd);
  // On failure the descriptor is dropped and the file is removed, and the distinct code lets
  // callers tell a header write failure from a failure to create the file.
  if (auto r = WriteAt(0, headers.bytes()); !r) {
    fd_.Reset();
    ::unlink(path.c_str());  // a file without headers is no AVI file
    return MakeError(kAviErrHeaders, r.error().message);
  }
  avihFlagsPos_ = at.avihFlags;
  avihFramesPos_ = at.avihFrames;
  avihBufferPos_ = at.avihBuffer;
  strhLengthPos_ = at.strhLength;
  strhBufferPos_ = at.strhBuffer;
  indxPos_ = at.indx;
  dmlhFramesPos_ = at.dmlhFrames;
  moviPos_ = at.movi;
  // Frames go right after the empty movi list.
  end_ = headers.pos();
  partPos_ = 0;
  parts_ = 1;
  frames_ = firstPartFrames_ = 0;
  largest_ = 0;
  entries_.clear();
  return {};
}

// pwrite may write fewer bytes than asked, so the loop goes on from where it stopped. EINTR is
// retried, and a zero-byte write is reported as ENOSPC, which ends the loop instead of spinning.
Result<void> AviFile::WriteAt(uint64_t pos, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed("cannot write", n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> AviFile::Put32(uint64_t pos, uint32_t value) {
  uint8_t b[4];
  StoreU32LE(b, value);
  return WriteAt(pos, b);
}

namespace {

// Writes `parts` back to back at `pos`, going on after short writes. 0, or the errno.
int WriteParts(int fd, std::span<const iovec> parts, uint64_t pos) {
  // Each pass rebuilds the iovec list without the bytes already written. For example, with an
  // 8-byte header and a 100-byte body, after 50 bytes the header is skipped and the body resumes
  // at its byte 42 with 58 left. The array holds 4 entries.
  std::size_t total = 0, done = 0;
  for (const iovec& v : parts) total += v.iov_len;
  while (done < total) {
    std::array<iovec, 4> rest{};
    std::size_t count = 0, skip = done;
    for (const iovec& v : parts) {  // what is not written yet
      if (skip >= v.iov_len) {
        skip -= v.iov_len;
        continue;
      }
      rest[count++] = iovec{static_cast<uint8_t*>(v.iov_base) + skip, v.iov_len - skip};
      skip = 0;
    }
    // A zero-length pad entry still counts as an iovec here; it adds no bytes.
    const ssize_t n = ::pwritev(fd, rest.data(), static_cast<int>(count), static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

// Writes the header, body and odd-size pad byte in one vectored write under the id JUNK. Only
// after that succeeds does it put the real id in place. end_ moves only after the rename, so a
// failed call leaves end_ at the start of this chunk.
Result<void> AviFile::AppendChunk(uint32_t id, std::span<const uint8_t> body) {
  const uint64_t pos = end_;
  const uint64_t size = body.size();
  // This keeps the size plus its pad byte within 32 bits.
  if (size > 0xFFFFFFF0u) return MakeError(platform::kErrInvalid, "AVI chunk too large");
  uint8_t header[8];
  StoreU32LE(header, kJunk);
  StoreU32LE(header + 4, static_cast<uint32_t>(size));
  const uint8_t pad = 0;
  const iovec parts[] = {{header, 8}, {const_cast<uint8_t*>(body.data()), body.size()},
                         {const_cast<uint8_t*>(&pad), static_cast<std::size_t>(size & 1)}};
  // On a failed write the file is cut back to where the chunk began, so no partial chunk stays
  // after the last whole one. The truncate's own result is ignored.
  if (const int err = WriteParts(fd_.get(), parts, pos); err != 0) {
    (void)!::ftruncate(fd_.get(), static_cast<off_t>(pos));  // the torn chunk goes
    return Failed("cannot write", err);
  }
  // The rename is one 4-byte write; until it succeeds, readers see this chunk as JUNK and skip it.
  if (auto r = Put32(pos, id); !r) return r;
  // Chunks are padded to even length, so a 101-byte body takes 8 + 101 + 1 = 110 bytes.
  end_ = pos + 8 + size + (size & 1);
  return {};
}

// Tells whether appending a chunk of `chunkBytes` would push the current part past riffLimit,
// counting the room its closing indexes will need.
bool AviFile::NeedsNewPart(uint64_t chunkBytes) const {
  // A part with no frames always takes the next frame, however large, so a new part is never
  // started empty.
  if (entries_.empty()) return false;
  const uint64_t n = entries_.size() + 1;
  // Room for this part's ix00 with one entry more than it has, counting the new frame.
  uint64_t reserve = 8 + kIndexHeaderSize + kStdEntrySize * n;
  // The first part also ends with idx1. With 2 frames so far, n = 3, and the reserve is 8 + 24 +
  // 24 + 8 + 48 = 112 bytes.
  if (parts_ == 1) reserve += 8 + kIdx1EntrySize * n;
  return (end_ - partPos_) + chunkBytes + reserve > limits_.riffLimit;
}

Result<void> AviFile::Append(std::span<const uint8_t> frame) {
  if (!fd_.valid()) return MakeError(platform::kErrInvalid, "AVI file not open");
  // The chunk's full size: header, body and pad byte.
  const uint64_t chunk = 8 + frame.size() + (frame.size() & 1);
  if (NeedsNewPart(chunk)) {
    // Each part needs a super index slot, so once every reserved slot is used the file cannot grow
    // further.
    if (parts_ >= limits_.superIndexEntries)
      return MakeError(platform::kErrInvalid, "the AVI file has reached its largest size: " + path_);
    if (auto r = EndPart(); !r) return r;
    if (auto r = StartPart(); !r) return r;
  }
  // The chunk header's position, recorded for this part's index entries.
  const uint64_t pos = end_;
  if (auto r = AppendChunk(kFrameChunk, frame); !r) return r;
  entries_.push_back(Entry{pos, static_cast<uint32_t>(frame.size())});
  ++frames_;
  if (parts_ == 1) ++firstPartFrames_;
  largest_ = std::max(largest_, static_cast<uint32_t>(frame.size()));
  // The counts are raised only after the chunk has been renamed, so the headers never claim a
  // frame that is not whole.
  return UpdateCounts();
}

// Rewrites the movi list size, the current RIFF's size, avih's frame count (first part only), and
// the total frame count in strh and dmlh. In the first part partPos_ is 0, so the second pair
// writes the file's RIFF size at byte 4.
Result<void> AviFile::UpdateCounts() {
  for (const auto& [pos, value] : {std::pair{moviPos_ + 4, end_ - moviPos_ - 8}, std::pair{partPos_ + 4, end_ - partPos_ - 8},
                                   std::pair{avihFramesPos_, uint64_t(firstPartFrames_)},
                                   std::pair{strhLengthPos_, uint64_t(frames_)},
                                   std::pair{dmlhFramesPos_, uint64_t(frames_)}}) {
    if (auto r = Put32(pos, static_cast<uint32_t>(value)); !r) return r;
  }
  return {};
}

// Closes the current part with its standard index, grows the movi and RIFF sizes to include it,
// and records it in the super index.
Result<void> AviFile::WriteIx00() {
  // A part with no frames gets no index and no super index entry.
  if (entries_.empty()) return {};
  const uint64_t ixPos = end_;
  Bytes b;
  b.U16(2);  // longs per entry
  b.U8(0);    // sub type
  b.U8(1);    // an index of chunks
  b.U32(static_cast<uint32_t>(entries_.size()));
  b.U32(kFrameChunk);
  b.U64(partPos_);  // base offset
  b.U32(0);
  for (const Entry& e : entries_) {
    // Offsets in ix00 point at the frame data (past its 8-byte header), relative to the part's
    // base offset partPos_.
    b.U32(static_cast<uint32_t>(e.pos + 8 - partPos_));
    b.U32(e.size);  // bit 31 clear: a key frame
  }
  const auto body = b.bytes();
  if (auto r = AppendChunk(FourCC("ix00"), body); !r) return r;
  // ix00 is inside the movi list, so both enclosing sizes grow by its chunk.
  if (auto r = Put32(moviPos_ + 4, static_cast<uint32_t>(end_ - moviPos_ - 8)); !r) return r;
  if (auto r = Put32(partPos_ + 4, static_cast<uint32_t>(end_ - partPos_ - 8)); !r) return r;
  // The part's entry in the super index, then the index header that counts it.
  Bytes entry;
  // The entry points at the ix00 chunk header, gives its whole size with the header, and gives its
  // frame count as the duration.
  entry.U64(ixPos);
  entry.U32(static_cast<uint32_t>(8 + body.size()));
  entry.U32(static_cast<uint32_t>(entries_.size()));
  const uint64_t indx = indxPos_ + 8;
  // Slot parts_ - 1 belongs to this part, after the 24-byte header that starts 8 bytes into the
  // reserved chunk.
  if (auto r = WriteAt(indx + kIndexHeaderSize + kSuperEntrySize * static_cast<uint64_t>(parts_ - 1), entry.bytes()); !r)
    return r;
  Bytes head;
  head.U16(4);    // longs per entry
  head.U8(0);     // sub type
  head.U8(0);     // an index of indexes
  head.U32(static_cast<uint32_t>(parts_));
  head.U32(kFrameChunk);
  head.Zeros(12);
  if (auto r = WriteAt(indx, head.bytes()); !r) return r;
  // The JUNK id is replaced by indx last, after the entry and header are both written.
  return Put32(indxPos_, FourCC("indx"));
}

// Writes the AVI 1.0 index of the first part's frames as a chunk after the movi list, sets the
// RIFF size to the whole file so far, and sets avih's has-index flag.
Result<void> AviFile::WriteIdx1() {
  Bytes b;
  for (const Entry& e : entries_) {
    b.U32(kFrameChunk);
    b.U32(kAviIndexKeyFrame);
    // idx1 offsets count from the movi list's type word at moviPos_ + 8.
    b.U32(static_cast<uint32_t>(e.pos - (moviPos_ + 8)));  // from the 'movi' id
    b.U32(e.size);
  }
  if (auto r = AppendChunk(FourCC("idx1"), b.bytes()); !r) return r;
  // The first RIFF starts at 0, so its size is the file length minus its own 8-byte header.
  if (auto r = Put32(4, static_cast<uint32_t>(end_ - 8)); !r) return r;
  // The has-index flag is set only after idx1 is fully written.
  return Put32(avihFlagsPos_, kAviFlagHasIndex);
}

// The first part gets both ix00 and idx1. Later parts get only ix00. entries_ is emptied for the
// next part.
Result<void> AviFile::EndPart() {
  if (auto r = WriteIx00(); !r) return r;
  if (parts_ == 1)
    if (auto r = WriteIdx1(); !r) return r;
  entries_.clear();
  return {};
}

// Appends an empty RIFF 'AVIX' holding an empty movi list (24 bytes: RIFF size 16, movi size 4).
// The part's positions move only after that write succeeds; on failure the file is cut back.
Result<void> AviFile::StartPart() {
  Bytes b;
  const std::size_t riff = b.Begin(kRiff, FourCC("AVIX"));
  const std::size_t movi = b.Begin(kList, FourCC("movi"));
  b.End(movi);
  b.End(riff);
  const uint64_t pos = end_;
  if (auto r = WriteAt(pos, b.bytes()); !r) {
    (void)!::ftruncate(fd_.get(), static_cast<off_t>(pos));
    return r;
  }
  // moviPos_ and partPos_ now refer to the new part, so UpdateCounts and WriteIx00 rewrite its
  // sizes.
  partPos_ = pos;
  moviPos_ = pos + movi;
  end_ = pos + b.pos();
  ++parts_;
  return {};
}

// Each step runs even after an earlier one fails; the first error is the one returned.
Result<void> AviFile::Close() {
  if (!fd_.valid()) return {};
  // A single-part file ends with idx1 only, so its indx stays JUNK; a multi-part file needs the
  // last part's ix00.
  Result<void> result = parts_ == 1 ? WriteIdx1() : WriteIx00();
  entries_.clear();
  // Both suggested buffer sizes become the largest frame written.
  for (const uint64_t pos : {avihBufferPos_, strhBufferPos_})
    if (auto r = Put32(pos, largest_); !r && result) result = r;
  if (::fdatasync(fd_.get()) != 0 && result) result = Failed("cannot sync", errno);
  // Release hands the descriptor over so the destructor sees the file as closed even when close
  // reports an error.
  if (::close(fd_.Release()) != 0 && result) result = Failed("cannot close", errno);
  return result;
}

}  // namespace qv::player
