/*
 * Writes a SAMI caption file beside the AVI. Open writes the style head, Compose gathers the
 * chosen columns of an event into pending text, Write turns that text into a ring line and emits a
 * timed SYNC block showing the whole ring, and Close writes the tail. Times are the frames counted
 * so far multiplied by the milliseconds per frame set by SetRate. Each write is flushed, so the
 * file holds every caption written before a stop.
 */
#include "player/export/caption_writer.h"

#include <cerrno>
#include <cstring>

#include "common/platform/platform_error.h"
#include "player/export/event_text.h"

namespace qv::player {

const std::string_view kSamiHead =
    "<SAMI> \r\n<HEAD> \r\n<TITLE></TITLE> \r\n<STYLE TYPE=\"text/css\"> \r\n<!-- \r\nP \r\n{ \r\n"
    "margin-left:8pt; \r\nmargin-right:8pt; \r\nmargin-bottom:2pt; \r\nmargin-top:2pt; \r\n"
    "font-size:14pt; \r\ntext-align:left; \r\nfont-family:Arial; \r\nfont-weight:bold; \r\n"
    "color:white; \r\nbackground-color:black; \r\n} \r\n.ENCC \r\n{ \r\nName:English; \r\n"
    "lang:en-US; \r\ncolor:white; \r\nmargin-left:30pt; \r\nmargin-right:30pt; \r\n} \r\n--> \r\n"
    "</STYLE> \r\n</HEAD> \r\n<BODY> \r\n";
const std::string_view kSamiTail = "</BODY> \r\n</SAMI> \r\n";

namespace {

constexpr std::string_view kPartEnd = "   ";

}  // namespace

CaptionWriter::CaptionWriter() = default;
CaptionWriter::~CaptionWriter() = default;

// Drops the last four characters and adds ".smi": "clip.avi" becomes "clip.smi"; a path under four
// characters is kept whole, so "ab" becomes "ab.smi".
std::string CaptionWriter::CaptionPath(std::string_view aviPath) {
  const std::size_t keep = aviPath.size() >= 4 ? aviPath.size() - 4 : aviPath.size();
  return std::string(aviPath.substr(0, keep)) + ".smi";
}

// Writes each '\n' as "\r\n" and the text between as is; false on the first short write.
bool CaptionWriter::Put(std::string_view text) {
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t nl = text.find('\n', from);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    if (end > from && std::fwrite(text.data() + from, 1, end - from, file_.get()) != end - from) return false;
    if (nl == std::string_view::npos) break;
    if (std::fwrite("\r\n", 1, 2, file_.get()) != 2) return false;
    from = nl + 1;
  }
  return true;
}

Error CaptionWriter::WriteError() const {
  return platform::SystemError("cannot write the caption file " + path_, errno ? errno : EIO);
}

// errno is cleared first so a failed open reports the reason fopen set. The ring and pending text
// are cleared only after the head is written, so captions from an earlier file never show again.
Result<void> CaptionWriter::Open(std::string_view aviPath) {
  file_.reset();
  path_ = CaptionPath(aviPath);
  errno = 0;
  file_.reset(std::fopen(path_.c_str(), "wbe"));
  if (!file_) return platform::SystemError("cannot create the caption file " + path_, errno);
  if (!Put(kSamiHead) || std::fflush(file_.get()) != 0) {
    const Error e = WriteError();
    file_.reset();
    return e;
  }
  for (auto& line : ring_) line.fill('\0');
  ringPos_ = 0;
  pending_.clear();
  return {};
}

// streamRate is 100 per frame per second: 3000 gives 30 fps and 33 ms per frame after integer
// division. A rate under 100 gives 0, which puts every caption at 1 ms.
void CaptionWriter::SetRate(int streamRate) {
  const int fps = streamRate / 100;
  msPerFrame_ = fps > 0 ? 1000 / fps : 0;
}

int CaptionWriter::Compose(std::span<const uint8_t> record, int32_t bits) {
  const auto event = DecodeEventRecord(record);
  if (!event) return 0;
  // Each chosen column ends in three spaces. Calls before a Write add to the same line, and a
  // record that fails to decode adds nothing and returns 0.
  if (bits & kColumnTime) pending_.append(CaptionTimeText(event->time)).append(kPartEnd);
  if (bits & kColumnServer) pending_.append(ServerColumnText(event->server)).append(kPartEnd);
  if (bits & kColumnCamera) pending_.append(CameraColumnText(event->server, event->camera)).append(kPartEnd);
  if (bits & kColumnEvent) pending_.append(EventText(event->code)).append(kPartEnd);
  return 1;
}

Result<void> CaptionWriter::Write() {
  if (!file_) {
    pending_.clear();
    return {};
  }
  // The new line replaces the oldest slot, and is cut to leave room for the terminating NUL.
  const int slot = ringPos_ % kCaptionRingLines;
  auto& line = ring_[static_cast<std::size_t>(slot)];
  line.fill('\0');
  std::memcpy(line.data(), pending_.data(), std::min(pending_.size(), kCaptionLineBytes - 1));
  // For example, 90 frames at 33 ms start at 2971; the +1 keeps the first caption off 0.
  const long long start = static_cast<long long>(framesWritten_) * msPerFrame_ + 1;
  char sync[128];
  std::snprintf(sync, sizeof sync, "<SYNC Start=%lld><P Class=ENCC>&nbsp; \r\n<SYNC Start=%lld><P Class=ENCC> \r\n",
                start, start);
  errno = 0;
  bool ok = Put(sync);
  // Reading from slot + 1 around to slot itself shows the lines oldest first with the newest last,
  // and empty slots are skipped.
  for (int i = 1; i <= kCaptionRingLines && ok; ++i) {
    const auto& shown = ring_[static_cast<std::size_t>((slot + i) % kCaptionRingLines)];
    if (shown[0] != '\0') ok = Put(shown.data()) && Put(" <BR>\r\n");
  }
  // The ring moves on and pending is cleared even when the write failed.
  ++ringPos_;
  pending_.clear();
  if (!ok || std::fflush(file_.get()) != 0) return WriteError();
  return {};
}

Result<void> CaptionWriter::Close() {
  Result<void> result;
  if (file_) {
    errno = 0;
    const bool wrote = Put(kSamiTail);
    // fclose runs even when the tail failed, so the file is always released; the counters are then
    // reset for the next Open.
    const int closed = std::fclose(file_.release());
    if (!wrote || closed != 0) result = WriteError();
  }
  ringPos_ = 0;
  msPerFrame_ = 0;
  framesWritten_ = 0;
  pending_.clear();
  return result;
}

}  // namespace qv::player
