// The AVI writer of an export and of a playing window's record command: the codec (MPEG-4 V2,
// else Video 1), the AVI file with its one video stream, the frame counter, and the caption
// writer beside it. Failures are shown as the player's messages (stop icon) through the
// message function and end the recording; the file then keeps every frame written before.
//
// Not thread-safe: its owner's thread (the export's, or the pump of a playing window).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/export/avi_file.h"
#include "player/export/caption_writer.h"
#include "player/export/frame_decoder.h"
#include "player/export/video_encoder.h"

namespace qv::player {

inline constexpr const char* kMsgFailedOpenCodec = "Failed to open codec %s";
inline constexpr const char* kCodecNameCram = "MS-CRAM";  // what the open failure names
inline constexpr const char* kMsgFailedUseCodec = "Failed to use codec %s";
inline constexpr const char* kMsgFailedFormatStream = "Failed to format stream";
inline constexpr const char* kMsgFailedWriteAvi = "Failed to write AVI\nCheck for lack of sufficient Disk Space";
inline constexpr const char* kMsgSizeChanged = "Image size has been changed,\n\nso recording is stopped.";

// The frame rates offered, in frames per second; 30 is the default.
inline constexpr int kFrameRates[] = {30, 25, 20, 15, 10, 5, 2, 1};
inline constexpr int kDefaultFrameRate = 30;
bool IsOfferedFrameRate(int fps);
// True when `path` ends in ".avi", in any case.
bool HasAviExtension(std::string_view path);
// `format` with its one "%s" replaced by `value` ("Failed to use codec %s").
std::string FormatMessage(const char* format, std::string_view value);

// Shows a message box text (stop icon) to the user.
using ShowMessageFn = std::function<void(std::string_view text)>;

struct AviWriterOptions {
  int fps = kDefaultFrameRate;        // one of kFrameRates
  CodecChoice codec = CodecChoice::Mpeg4V2;
  int quality = kBestQuality;         // 0-10000
  std::vector<CodecEntry> codecs;     // tried in order; empty: CodecsFor(codec)
  AviLimits limits;                   // tests shrink the AVI 1.0 limit
};

class AviWriter {
 public:
  explicit AviWriter(ShowMessageFn showMessage = {});
  ~AviWriter();  // closes (as Close)
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Opens the codec for width x height, then creates the AVI file `path` and its stream.
  // 1, or 0 after a message: "Failed to open codec MS-CRAM" when no codec opens; the
  // system's reason when the file cannot be created; "Failed to format stream" when its
  // headers cannot be written. Nothing stays open after a failure.
  int Open(const std::string& path, int width, int height, const AviWriterOptions& options = {});
  // Creates the caption file beside the AVI, timed at the stream's rate. false after
  // "Fail caption file creation." (the recording goes on without captions).
  bool StartCaptions();

  // Encodes BGR pixels (rows `stride` bytes apart, top row first) of the stream's size and
  // appends them. 1, or 0 after "Failed to use codec %s" or "Failed to write AVI...".
  int WriteFrame(const uint8_t* bgr, std::size_t stride, int width, int height);
  // Appends an already encoded frame (see encoder()). 1, or 0 after "Failed to write AVI...".
  int WriteEncoded(std::span<const uint8_t> coded);
  // Writes the event record (20 bytes or more) as a caption at the frames written so far,
  // with the parts `bits` chooses. Nothing when no caption file is open. A failed caption
  // write is shown once and ends the captions, not the recording.
  void AddEvent(std::span<const uint8_t> record, int32_t bits);
  // Closes the AVI file (index and headers) and the caption file. A failure to finish them
  // is shown; the file keeps every frame written.
  void Close();

  bool is_open() const { return file_.is_open(); }
  int frames() const { return file_.frames(); }
  int width() const { return width_; }
  int height() const { return height_; }
  int streamRate() const { return static_cast<int>(kAviTimeScale) * fps_; }
  const std::string& codecName() const { return codecName_; }
  const std::string& path() const { return file_.path(); }
  CaptionWriter& captions() { return captions_; }
  // The open codec (the export clones it for its threads); null while closed.
  const VideoEncoder* encoder() const { return encoder_.get(); }

 private:
  void Show(std::string_view text) const;
  Result<std::span<const uint8_t>> EncodeBgr(const uint8_t* bgr, std::size_t stride);

  ShowMessageFn showMessage_;
  std::unique_ptr<VideoEncoder> encoder_;
  FrameDecoder converter_;
  AviFile file_;
  CaptionWriter captions_;
  std::string codecName_;
  int width_ = 0, height_ = 0, fps_ = kDefaultFrameRate;
};

}  // namespace qv::player
