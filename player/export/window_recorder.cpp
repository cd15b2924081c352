/*
 * Serialises every call behind one mutex. Start arms the recorder with a path and options, and the
 * first AddFrame opens the AVI writer at that frame's size. Later frames and events go through the
 * open writer. EndLocked closes the writer and disarms, whether on Stop, a size change or a failed
 * write.
 */
#include "player/export/window_recorder.h"

namespace qv::player {

WindowRecorder::WindowRecorder(ShowMessageFn showMessage)
    : showMessage_(std::move(showMessage)), writer_([this](std::string_view text) {
        if (showMessage_) showMessage_(text);
      }) {}

WindowRecorder::~WindowRecorder() { Stop(); }

bool WindowRecorder::Start(const std::string& path, const AviWriterOptions& options, int32_t captionBits) {
  std::lock_guard lock(mutex_);
  // Any recording in progress is closed before the name is checked, so a rejected name still
  // leaves the recorder stopped.
  EndLocked();
  if (!HasAviExtension(path)) return false;
  path_ = path;
  captionPath_.clear();
  options_ = options;
  bits_ = captionBits;
  // Reset only here: EndLocked leaves it alone, so frames() keeps reporting the last recording's
  // count after it ends.
  frames_ = 0;
  armed_ = true;
  return true;
}

void WindowRecorder::SetCaptionBits(int32_t bits) {
  std::lock_guard lock(mutex_);
  bits_ = bits;
}

bool WindowRecorder::AddFrame(const uint8_t* bgr, int width, int height, std::size_t stride) {
  std::lock_guard lock(mutex_);
  if (!armed_) return false;
  if (!writer_.is_open()) {
    if (!writer_.Open(path_, width, height, options_)) {
      // A failed open disarms the recorder, so later frames return false at once without another
      // attempt.
      armed_ = false;
      return false;
    }
    if (writer_.StartCaptions()) captionPath_ = writer_.captions().path();
  }
  if (width != writer_.width() || height != writer_.height()) {
    if (showMessage_) showMessage_(kMsgSizeChanged);
    EndLocked();
    return false;
  }
  if (!writer_.WriteFrame(bgr, stride, width, height)) {
    EndLocked();
    return false;
  }
  frames_ = writer_.frames();
  return true;
}

bool WindowRecorder::AddShown(const CQuvaImage& image) {
  const CQuvaImage::Shown shown = image.Snapshot(true);
  // Without a picture nothing is written and the current recording state is returned unchanged.
  if (!shown.hasImage || shown.pixels.empty()) return recording();
  return AddFrame(shown.pixels.data(), shown.width, shown.height, static_cast<std::size_t>(shown.width) * 3);
}

void WindowRecorder::AddEvent(std::span<const uint8_t> record) {
  std::lock_guard lock(mutex_);
  if (armed_ && writer_.is_open()) writer_.AddEvent(record, bits_);
}

void WindowRecorder::EndLocked() {
  writer_.Close();
  armed_ = false;
}

void WindowRecorder::Stop() {
  std::lock_guard lock(mutex_);
  EndLocked();
}

bool WindowRecorder::recording() const {
  std::lock_guard lock(mutex_);
  return armed_;
}

int WindowRecorder::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::string WindowRecorder::codecName() const {
  std::lock_guard lock(mutex_);
  return writer_.codecName();
}

std::string WindowRecorder::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

std::string WindowRecorder::captionPath() const {
  std::lock_guard lock(mutex_);
  return captionPath_;
}

}  // namespace qv::player
