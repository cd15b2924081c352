/*
 * Runs an export in two passes over the source's items. Prepare counts the JPEG frames of the
 * period and asks for the path at the first one. It then tries each frame until one decodes as a
 * picture whose size opens the AVI writer. Record builds a Pass whose EncodePipeline takes frames
 * and events in list order. It paces frames when asked, writes finished work after every item and
 * closes the writer at the end. Every message, whether from the run, the writer or the pipeline,
 * passes through Show into the result.
 */
#include "player/export/export_run.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "common/frame_record.h"
#include "common/jpeg_codec.h"
#include "player/export/encode_pipeline.h"
#include "player/playback/play_wnd.h"
#include "player/playback/quva_image.h"

namespace qv::player {
namespace {

using Clock = std::chrono::steady_clock;

// The capture time of a record's header in milliseconds (its own clock); -1 without a header.
int64_t HeaderMillis(std::span<const uint8_t> record) {
  const auto view = FrameHeaderView::Of(record);
  if (!view) return -1;
  const CaptureTime t = view->Capture();
  // Example: hundredths 37 add 370 ms to the header's seconds x 1000. The value serves only for
  // differences between two headers.
  return HeaderSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second) * 1000 + t.hundredths * 10;
}

void WaitFor(int64_t ms, const std::stop_token& stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // The predicate is never true, so this sleeps the full time unless a stop is requested. The
  // mutex and the condition variable are local and shared with nothing.
  cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
}

}  // namespace

std::string PeriodText(int64_t start, int64_t end) { return CaptionTimeText(start) + " ~ " + CaptionTimeText(end); }

struct ExportRun::Pass {
  Pass(AviWriter& writer, int threads, ShowMessageFn show) : pipeline(writer, threads, std::move(show)) {}
  EncodePipeline pipeline;
  JpegDecoder sizes;  // header reads for the size check
  int64_t lastHeaderMs = -1;
  Clock::time_point cycleStart = Clock::now();
};

ExportRun::ExportRun(ExportSource& source, ExportOptions options, ShowMessageFn showMessage)
    : source_(source),
      options_(std::move(options)),
      showMessage_(std::move(showMessage)),
      writer_([this](std::string_view text) { Show(text); }) {
  // Filled once here, so every progress report uses the same text.
  if (options_.periodText.empty()) options_.periodText = PeriodText(options_.start, options_.end);
}

ExportRun::~ExportRun() = default;

void ExportRun::Show(std::string_view text) {
  // Stored before the callback runs, so messages holds every message even when there is no
  // callback.
  result_.messages.emplace_back(text);
  if (showMessage_) showMessage_(text);
}

bool ExportRun::OpenWriter(const std::string& path, const PlayItem& item, bool& giveUp) {
  std::vector<uint8_t> record(kFrameBufferSize);
  const int n = source_.ReadFrame(item, record);
  // kFailed gives up the whole first pass; kMissing only lets the next frame of the period try.
  if (n == ExportSource::kFailed) giveUp = true;
  if (n < 0) return false;
  JpegDecoder decoder;
  const auto info = decoder.ReadInfo(std::span(record).first(static_cast<std::size_t>(n)));
  if (!info || !FitsPlayerPicture(*info)) return false;  // not a picture: the next frame gives the size
  // A writer that does not open also gives up, so no later frame tries to open it again.
  if (!writer_.Open(path, info->width, info->height, options_.writer)) {
    giveUp = true;
    return false;
  }
  result_.codecName = writer_.codecName();
  result_.aviPath = path;
  // A caption file that cannot be started leaves captionPath empty; Prepare still succeeds.
  if (writer_.StartCaptions()) result_.captionPath = writer_.captions().path();
  return true;
}

bool ExportRun::Prepare(const std::function<std::string()>& choosePath) {
  result_ = {};
  bool asked = false, giveUp = false;
  std::string path;
  const int count = source_.Count();
  for (int i = 0; i < count; ++i) {
    const auto item = source_.Item(i);
    if (!item) break;
    // Items outside the period and non-JPEG items neither count nor open the writer.
    if (!InPeriod(*item) || item->mediaType != kMediaJpeg) continue;
    ++result_.framesFound;
    if (!asked) {
      asked = true;
      path = choosePath ? choosePath() : std::string();
      // The empty name of a cancelled dialog also fails this check, so nothing is created, but the
      // frames are still counted.
      giveUp = !HasAviExtension(path);
    }
    if (!giveUp && !writer_.is_open()) OpenWriter(path, *item, giveUp);
  }
  // Zero frames takes precedence over a writer that did not open, so a period without frames
  // reports the missing source.
  if (result_.framesFound == 0 || !writer_.is_open()) {
    result_.message = result_.framesFound == 0 ? kMsgNoSourceImage : kMsgCannotCreateAvi;
    Show(result_.message);
    return false;
  }
  return true;
}

void ExportRun::Pace(std::span<const uint8_t> record, Pass& pass, const std::stop_token& stop) {
  const double factor = options_.pacingFactor ? options_.pacingFactor() : 0.0;
  const int64_t ms = HeaderMillis(record);
  // There is no wait for the first frame of a pass, or for a frame after one without a header,
  // since the spacing needs two capture times.
  if (factor > 0 && ms >= 0 && pass.lastHeaderMs >= 0) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass.cycleStart).count();
    const int64_t wait = PacingWait(std::abs(ms - pass.lastHeaderMs), factor, spent);
    if (wait > 0) WaitFor(wait, stop);
  }
  pass.lastHeaderMs = ms;
  // The cycle restarts after the wait, so the next frame's spent time counts its reading and
  // pushing, not this wait.
  pass.cycleStart = Clock::now();
}

bool ExportRun::RecordItem(const PlayItem& item, Pass& pass, const std::stop_token& stop) {
  if (item.mediaType == kMediaEvent) {
    std::array<uint8_t, kEventBlockSize> block{};
    const int n = source_.ReadEvent(item, block);
    if (n == ExportSource::kFailed) return false;
    // Blocks shorter than an event record, kMissing included, are passed over without a caption.
    if (n >= static_cast<int>(kEventRecordBytes)) {
      pass.pipeline.PushEvent(std::span(block).first(static_cast<std::size_t>(n)), options_.captionBits);
      ++result_.eventsWritten;
    }
    return true;
  }
  if (item.mediaType != kMediaJpeg) return true;
  // This may block, writing finished frames, while every entry is in use. A frame skipped below is
  // never pushed, so its buffer is reused.
  const std::span<uint8_t> buffer = pass.pipeline.NextBuffer();
  const int n = source_.ReadFrame(item, buffer);
  if (n == ExportSource::kFailed) return false;
  const auto record = buffer.first(static_cast<std::size_t>(std::max(n, 0)));
  // kMissing and an empty record reach the skip below through the same error path as an
  // undecodable header.
  const auto info = n > 0 ? pass.sizes.ReadInfo(record) : Result<JpegInfo>(MakeError(-1, "missing"));
  if (!info || !FitsPlayerPicture(*info)) {
    ++result_.framesSkipped;
    return true;
  }
  // Every frame must match the size the writer was opened with; a change stops the run.
  if (info->width != writer_.width() || info->height != writer_.height()) {
    Show(kMsgSizeChanged);
    return false;
  }
  Pace(record, pass, stop);
  pass.pipeline.PushFrame(n);
  return true;
}

const ExportResult& ExportRun::Record(const ExportProgressFn& progress, std::stop_token stop) {
  if (!writer_.is_open()) return result_;
  // Each Record builds its own pipeline and workers; the pipeline's messages go through Show like
  // the writer's.
  Pass pass(writer_, options_.threads, [this](std::string_view text) { Show(text); });
  const auto report = [&](int written) {
    if (progress)
      progress({written, result_.framesFound, options_.periodText + " - " + std::to_string(written) + " frames"});
  };
  bool ran = pass.pipeline.ok();
  const int count = source_.Count();
  for (int i = 0; i < count && ran; ++i) {
    const auto item = source_.Item(i);
    // A failed item read or a stop request ends the loop at its next check of ran.
    ran = item && !stop.stop_requested();
    if (!ran || !InPeriod(*item)) continue;
    ran = RecordItem(*item, pass, stop);
    pass.pipeline.WriteFinished();
    // Checked after the finished entries are written, so an encode or write failure met there also
    // ends the loop.
    ran = ran && !pass.pipeline.failed();
    // Progress is reported for every JPEG item, skipped or not, with the frames written so far.
    if (item->mediaType == kMediaJpeg) report(pass.pipeline.written());
  }
  // Finish is called first, so the queued entries are drained and written even when the loop has
  // already failed.
  ran = pass.pipeline.Finish() && ran;
  result_.framesWritten = pass.pipeline.written();
  // Adds the records that did not decode on the workers to those skipped while reading.
  result_.framesSkipped += pass.pipeline.skipped();
  report(result_.framesWritten);
  // Closed after Finish, so every queued frame and caption has reached the writer first.
  writer_.Close();
  result_.success = ran;
  result_.message = ran ? kMsgRecordingSuccess : kMsgRecordingFail;
  Show(result_.message);
  return result_;
}

ExportResult RunExport(ExportSource& source, const std::string& aviPath, const ExportOptions& options,
                       const ExportProgressFn& progress, std::stop_token stop, ShowMessageFn showMessage) {
  ExportRun run(source, options, std::move(showMessage));
  // The given path is returned as the chosen name; an empty or non-".avi" path fails Prepare with
  // its message.
  if (!run.Prepare([&] { return aviPath; })) return run.result();
  return run.Record(progress, std::move(stop));
}

}  // namespace qv::player
