/*
 * Wraps a libavcodec encoder that turns each input frame into one intra-coded packet for an AVI
 * stream. Open tries the given codec entries in order and opens the first that works, with a fixed
 * quantiser taken from the quality. It also allocates an input frame whose planes are padded to
 * 16-row and 16-column blocks. Callers fill InputFrame and then call Encode, whose returned bytes
 * stay valid only until the next Encode. libav's log lines are routed to the program's logger on
 * the first Open.
 */
#include "player/export/video_encoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "common/log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace qv::player {
namespace {

struct ContextFree {
  // These free functions take the pointer's address and clear it; the deleters adapt them for
  // unique_ptr.
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

constexpr int kPadding = 16;  // planes padded to whole JPEG blocks of 16 rows and columns

// Rounds up to a multiple of 16: 100 gives 112, and 576 stays 576.
int Align(int v) { return (v + kPadding - 1) / kPadding * kPadding; }

std::string AvText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// libavcodec's own lines go to our logger (debug level): an unopened codec is our message.
void ForwardLibavLog(void* avcl, int level, const char* format, va_list args) {
  // libav levels grow less severe as their numbers rise, so lines above the current level are
  // dropped.
  if (level > av_log_get_level()) return;
  char line[512];
  // av_log_format_line reads and updates this flag; 1 lets it add the context prefix to the line.
  int prefix = 1;
  av_log_format_line(avcl, level, format, args, line, sizeof line, &prefix);
  static const Logger log("libav");
  // Viewed without copying; the newlines libav ends its lines with are cut before logging.
  std::string_view text(line);
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  log.Debug(text);
}

void RouteLibavLog() {
  // A function-local static runs its initialiser once, even when several threads call Open at the
  // same time.
  static const bool once = [] {
    av_log_set_callback(ForwardLibavLog);
    return true;
  }();
  (void)once;
}

}  // namespace

struct VideoEncoder::State {
  ContextPtr context;
  FramePtr frame;
  PacketPtr packet;
  int64_t pts = 0;
};

VideoEncoder::VideoEncoder() : s_(std::make_unique<State>()) {}
VideoEncoder::~VideoEncoder() = default;

std::vector<CodecEntry> CodecsFor(CodecChoice choice) {
  // Video 1 alone, or MPEG-4 v2 first with Video 1 as the entry Open falls back to.
  if (choice == CodecChoice::Video1) return {kVideo1Codec};
  return {kMpeg4V2Codec, kVideo1Codec};
}

int QuantiserForQuality(int quality) {
  const int q = std::clamp(quality, 0, kBestQuality);
  // Quality is clamped, then mapped down from quantiser 31 with rounding to nearest: 0 gives 31,
  // and 5000, when within kBestQuality, gives 31 - 150000/10000 = 16.
  return 31 - (q * 29 + 5000) / 10000;
}

namespace {

// Opens `entry` for the size, or nullptr.
ContextPtr OpenContext(const CodecEntry& entry, int width, int height, int fps, int quality) {
  const AVCodec* codec = avcodec_find_encoder_by_name(entry.encoder);
  // Encoders that list no pixel formats are skipped; otherwise the first listed format is used.
  if (!codec || !codec->pix_fmts) return nullptr;
  ContextPtr c(avcodec_alloc_context3(codec));
  if (!c) return nullptr;
  c->width = width;
  c->height = height;
  // With time base 1/fps and pts counting up by one per frame, each frame lasts one frame period.
  c->time_base = AVRational{1, fps};
  c->framerate = AVRational{fps, 1};
  c->pix_fmt = codec->pix_fmts[0];
  c->thread_count = 1;  // frames are spread over threads by the export instead
  c->gop_size = 0;      // intra only: each frame stands alone
  c->keyint_min = 0;    // Video 1: a key frame every time
  // QSCALE with global_quality fixes the quantiser rather than aiming at a bit rate; FF_QP2LAMBDA
  // converts the quantiser into libav's lambda units.
  c->flags |= AV_CODEC_FLAG_QSCALE;
  c->global_quality = QuantiserForQuality(quality) * FF_QP2LAMBDA;
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
  return c;
}

}  // namespace

Result<std::unique_ptr<VideoEncoder>> VideoEncoder::Open(std::span<const CodecEntry> codecs, int width, int height,
                                                         int fps, int quality) {
  RouteLibavLog();
  if (width <= 0 || height <= 0 || fps <= 0) return MakeError(-1, "no frame size or rate for the codec");
  // The first entry that opens wins; an entry that fails to open is skipped without a message.
  for (const CodecEntry& entry : codecs) {
    ContextPtr context = OpenContext(entry, width, height, fps, quality);
    if (!context) continue;
    std::unique_ptr<VideoEncoder> e(new VideoEncoder());
    e->codec_ = entry;
    e->fps_ = fps;
    e->quality_ = quality;
    e->s_->context = std::move(context);
    e->s_->frame.reset(av_frame_alloc());
    e->s_->packet.reset(av_packet_alloc());
    AVFrame* f = e->s_->frame.get();
    // An allocation failure ends Open with an error instead of trying the next entry.
    if (!f || !e->s_->packet) return MakeError(-1, "out of memory for the codec's frame");
    f->format = e->s_->context->pix_fmt;
    // Planes are allocated at the padded size, with 32-byte alignment, so writes of whole blocks
    // past the picture's edge stay inside the buffers.
    f->width = Align(width);
    f->height = Align(height);
    if (const int err = av_frame_get_buffer(f, 32); err < 0) return MakeError(-1, "codec frame: " + AvText(err));
    // The real size is then put back, so the codec and FrameDecoder's size check both see the
    // picture's size.
    f->width = width;
    f->height = height;
    return e;
  }
  return MakeError(-1, "no codec could be opened");
}

Result<std::unique_ptr<VideoEncoder>> VideoEncoder::Clone() const {
  // A second encoder with the same codec and settings, but its own context, frame and a pts count
  // starting at 0.
  const CodecEntry one[] = {codec_};
  return Open(one, width(), height(), fps_, quality_);
}

int VideoEncoder::width() const { return s_->context->width; }
int VideoEncoder::height() const { return s_->context->height; }
bool VideoEncoder::yuv420() const { return s_->context->pix_fmt == AV_PIX_FMT_YUV420P; }

AviStreamFormat VideoEncoder::StreamFormat() const {
  AviStreamFormat f;
  f.width = width();
  f.height = height();
  f.fps = fps_;
  f.compression = codec_.fourcc;
  const int bits = s_->context->bits_per_coded_sample;
  // Codecs that report no bits per sample get 24.
  f.bitCount = static_cast<uint16_t>(bits > 0 ? bits : 24);
  return f;
}

// av_frame_make_writable copies the planes into new buffers when the encoder still references
// them; the result is null when that copy fails.
AVFrame* VideoEncoder::InputFrame() {
  // The encoder may still hold the planes of the last frame: copy before writing then.
  if (av_frame_make_writable(s_->frame.get()) < 0) return nullptr;
  return s_->frame.get();
}

Result<std::span<const uint8_t>> VideoEncoder::Encode() {
  AVFrame* f = s_->frame.get();
  AVPacket* p = s_->packet.get();
  // Releases the previous packet, which invalidates the span the last Encode returned.
  av_packet_unref(p);
  f->pts = s_->pts++;
  // Forces an intra frame on every call.
  f->pict_type = AV_PICTURE_TYPE_I;
  f->quality = s_->context->global_quality;
  if (const int err = avcodec_send_frame(s_->context.get(), f); err < 0) return MakeError(-1, AvText(err));
  // One frame in, one packet out: a codec that holds the frame back returns AVERROR(EAGAIN) here,
  // and that becomes an error.
  if (const int err = avcodec_receive_packet(s_->context.get(), p); err < 0) return MakeError(-1, AvText(err));
  return std::span<const uint8_t>(p->data, static_cast<std::size_t>(p->size));
}

}  // namespace qv::player
