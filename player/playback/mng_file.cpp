/*
 * Reads recording files of a managed store for the play pump. Open only stores the catalogue path.
 * Seek chooses the jpeg or event reader by media type and positions it, reopening the file only
 * when the id changes. Read then takes from the reader that Seek left positioned, so Seek must
 * come first.
 */
#include "player/playback/mng_file.h"

#include "common/recording_names.h"

namespace qv::player {

CMngFile::CMngFile(NativePathFn native, MessageFn showMessage)
    : native_(std::move(native)), showMessage_(std::move(showMessage)) {}

int CMngFile::Open(std::string_view cataloguePath) {
  catalogue_ = std::string(cataloguePath);
  open_ = true;
  return 1;
}

bool CMngFile::Reopen(ReaderFile& file, uint32_t fileId, const char* ext) {
  // Items of the same recording reuse the open handle.
  if (file.is_open() && file.fileId == fileId) return true;
  file.Close();
  const auto stored = ManagedStorePath(fileId, catalogue_, ext);
  if (!stored) return false;
  const auto path = native_(*stored);
  // The id is stored only after a successful open, so a failed attempt leaves the reader closed
  // and the next call tries again.
  if (!path || !file.Open(*path)) return false;
  file.fileId = fileId;
  return true;
}

int64_t CMngFile::Seek(int64_t offset, int origin, uint8_t media, uint32_t fileId) {
  if (!open_ || !FileId::FromRaw(fileId)) return -1;
  if (media != kMediaJpeg && media != kMediaEvent) {
    if (showMessage_) showMessage_(kMsgUndefinedMediaMng);
    return -1;
  }
  ReaderFile& file = media == kMediaJpeg ? data_ : events_;
  if (!Reopen(file, fileId, media == kMediaJpeg ? "fjp" : "fle")) return -1;
  return file.Seek(offset, origin);
}

int CMngFile::Read(std::span<uint8_t> buffer, uint8_t media) {
  if (media == kMediaJpeg) return data_.Read(buffer);
  // Event reads rely on the preceding Seek having opened events_, and its fileId also names the
  // payload file.
  if (media != kMediaEvent || !events_.is_open()) return -1;
  // The payload lies in the event data file of the same recording, by the catalogue's rule.
  const auto stored = ManagedStorePath(events_.fileId, catalogue_, "cud");
  const auto path = stored ? native_(*stored) : Result<std::filesystem::path>(MakeError(-1, "no path"));
  if (!path) return -1;
  return ReadEventWithPayload(events_, *path, buffer);
}

void CMngFile::Close() {
  data_.Close();
  events_.Close();
  data_.fileId = events_.fileId = 0;
  catalogue_.clear();
  open_ = false;
}

}  // namespace qv::player
