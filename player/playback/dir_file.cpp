/*
 * Holds a data path and its derived event path, opening each file only on the first Seek of its
 * media. Read takes records from the open file; event reads pull their payload from the ".cud"
 * file beside the event file.
 */
#include "player/playback/dir_file.h"

namespace qv::player {

std::filesystem::path EventPathOf(const std::filesystem::path& dataPath) {
  return std::filesystem::path(dataPath).replace_extension(".fle");
}

CDirFile::CDirFile(MessageFn showMessage) : showMessage_(std::move(showMessage)) {}

int CDirFile::Open(const std::filesystem::path& path) {
  Close();
  dataPath_ = path;
  eventPath_ = EventPathOf(path);
  // No file is touched here; a missing file shows up as -1 from the first Seek of its media.
  open_ = true;
  return 1;
}

int64_t CDirFile::Seek(int64_t offset, int origin, uint8_t media, uint32_t) {
  if (!open_) return -1;
  if (media != kMediaJpeg && media != kMediaEvent) {
    if (showMessage_) showMessage_(kMsgUndefinedMediaDir);
    return -1;
  }
  ReaderFile& file = media == kMediaJpeg ? data_ : events_;
  if (!file.is_open() && !file.Open(media == kMediaJpeg ? dataPath_ : eventPath_)) return -1;
  return file.Seek(offset, origin);
}

int CDirFile::Read(std::span<uint8_t> buffer, uint8_t media) {
  if (media == kMediaJpeg) return data_.Read(buffer);
  // Event reads need an earlier Seek on kMediaEvent, since that is what opens events_.
  if (media != kMediaEvent || !events_.is_open()) return -1;
  return ReadEventWithPayload(events_, std::filesystem::path(eventPath_).replace_extension(".cud"), buffer);
}

void CDirFile::Close() {
  data_.Close();
  events_.Close();
  dataPath_.clear();
  eventPath_.clear();
  open_ = false;
}

}  // namespace qv::player
