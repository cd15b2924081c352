/*
 * Ties one recording together: it opens an encoder from a list of codecs, creates the AVI file
 * with the encoder's stream format, and optionally a caption file beside it. Each frame is encoded
 * and appended, events become captions, and Close finishes both files. Every failure is logged and
 * passed to the message function as the user's text, and the calls return 0 or false instead of
 * errors. Open must succeed before frames are accepted; StartCaptions and AddEvent work only while
 * their files are open.
 */
#include "player/export/avi_writer.h"

#include <algorithm>
#include <cctype>

#include "common/log.h"

namespace qv::player {
namespace {

Logger& Log() {
  static Logger log("export");
  return log;
}

}  // namespace

// A rate outside kFrameRates is refused, so the stream rate is always 100 times one of those
// values.
bool IsOfferedFrameRate(int fps) { return std::find(std::begin(kFrameRates), std::end(kFrameRates), fps) != std::end(kFrameRates); }

// Compares the last four characters without regard to case: "clip.AVI" gives true, and "avi" is
// too short and gives false.
bool HasAviExtension(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view tail = path.substr(path.size() - 4);
  constexpr std::string_view kAvi = ".avi";
  for (std::size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kAvi[i]) return false;
  return true;
}

std::string FormatMessage(const char* format, std::string_view value) {
  std::string text(format);
  // Only the first "%s" is replaced; a format without one comes back unchanged.
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

AviWriter::AviWriter(ShowMessageFn showMessage) : showMessage_(std::move(showMessage)) {}

AviWriter::~AviWriter() { Close(); }

// Each message is logged as a warning even when no message function is set.
void AviWriter::Show(std::string_view text) const {
  Log().Warning(text);
  if (showMessage_) showMessage_(text);
}

// Closes any earlier recording first. The encoder is kept only after the file is created, so after
// a failure nothing stays open and encoder_ is null.
int AviWriter::Open(const std::string& path, int width, int height, const AviWriterOptions& options) {
  Close();
  if (!IsOfferedFrameRate(options.fps)) {
    Show("frame rate " + std::to_string(options.fps) + " is not one of 30, 25, 20, 15, 10, 5, 2, 1");
    return 0;
  }
  const std::vector<CodecEntry> codecs = options.codecs.empty() ? CodecsFor(options.codec) : options.codecs;
  auto encoder = VideoEncoder::Open(codecs, width, height, options.fps, options.quality);
  if (!encoder) {
    Log().Info(encoder.error().message);
    // The message names MS-CRAM whatever codecs were tried.
    Show(FormatMessage(kMsgFailedOpenCodec, kCodecNameCram));
    return 0;
  }
  if (auto r = file_.Create(path, (*encoder)->StreamFormat(), options.limits); !r) {
    // Only a header write failure gets the "Failed to format stream" prefix; a creation failure
    // shows the system's reason alone.
    Show(r.error().code == kAviErrHeaders ? std::string(kMsgFailedFormatStream) + "\n" + r.error().message
                                          : r.error().message);
    return 0;
  }
  encoder_ = std::move(*encoder);
  codecName_ = encoder_->codec().name;
  width_ = width;
  height_ = height;
  fps_ = options.fps;
  return 1;
}

bool AviWriter::StartCaptions() {
  if (!is_open()) return false;
  if (auto r = captions_.Open(path()); !r) {
    Log().Warning(r.error().message);
    Show(kMsgCaptionCreate);
    return false;
  }
  captions_.SetRate(streamRate());
  return true;
}

Result<std::span<const uint8_t>> AviWriter::EncodeBgr(const uint8_t* bgr, std::size_t stride) {
  AVFrame* frame = encoder_->InputFrame();
  if (!frame) return MakeError(-1, "the codec's frame cannot be written");
  if (auto r = converter_.FromBgr(bgr, stride, frame); !r) return r.error();
  return encoder_->Encode();
}

int AviWriter::WriteFrame(const uint8_t* bgr, std::size_t stride, int width, int height) {
  // A frame of another size, or a call before Open, returns 0 without a message.
  if (!encoder_ || width != width_ || height != height_) return 0;
  auto coded = EncodeBgr(bgr, stride);
  // An empty encoded frame counts as a codec failure, just like an error.
  if (!coded || coded->empty()) {
    if (!coded) Log().Warning(coded.error().message);
    Show(FormatMessage(kMsgFailedUseCodec, codecName_));
    return 0;
  }
  return WriteEncoded(*coded);
}

int AviWriter::WriteEncoded(std::span<const uint8_t> coded) {
  if (!is_open()) return 0;
  if (auto r = file_.Append(coded); !r) {
    Log().Warning(r.error().message);
    Show(kMsgFailedWriteAvi);
    return 0;
  }
  // The caption clock advances only for frames that reached the file.
  captions_.AddFrame();
  return 1;
}

void AviWriter::AddEvent(std::span<const uint8_t> record, int32_t bits) {
  if (!captions_.is_open()) return;
  captions_.Compose(record, bits);
  // A failed caption write closes the caption file, so later events are dropped without further
  // messages.
  if (auto r = captions_.Write(); !r) {
    Show(r.error().message);
    (void)captions_.Close();
  }
}

// The AVI file is closed before the captions, and the encoder last, so a later Open starts from
// nothing.
void AviWriter::Close() {
  if (file_.is_open()) {
    if (auto r = file_.Close(); !r) Show(r.error().message);
  }
  if (captions_.is_open()) {
    if (auto r = captions_.Close(); !r) Show(r.error().message);
  }
  encoder_.reset();
}

}  // namespace qv::player
