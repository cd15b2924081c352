// The export of a period of one play list to an AVI file with its caption file, as the export
// dialog runs it: a first pass counts the JPEG frames of the period and, at the first one,
// takes the file name and opens the writer for that frame's size; a second pass reads,
// decodes, encodes and writes every frame of the period and makes a caption of every event
// record met. Items before the start are skipped, items from the start to the end (inclusive)
// are in the period, items after the end are passed over.
//
// Both passes run on the caller's thread; the decoding and encoding of the second pass run on
// worker threads (EncodePipeline). The source, the writer and the callbacks belong to the run.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "common/index_entry.h"
#include "player/export/avi_writer.h"
#include "player/export/event_text.h"

namespace qv::player {

inline constexpr const char* kMsgRecordingSuccess = "Recording success.";
inline constexpr const char* kMsgRecordingFail = "Recording fail.";
inline constexpr const char* kMsgCannotCreateAvi = "Can not create AVI file\nor cancel by user.";
inline constexpr const char* kMsgNoSourceImage = "Source image dose not recorded \nduring specified time.";

// What an export reads: the items of a play list and their records. Used by the run's thread.
class ExportSource {
 public:
  static constexpr int kMissing = -1;  // the frame is not there: it is passed over
  static constexpr int kFailed = -2;   // the source failed (its message was shown): the run stops

  virtual ~ExportSource() = default;
  virtual int Count() = 0;
  // The i-th item; nullopt when the play list cannot give it (its message was shown).
  virtual std::optional<PlayItem> Item(int i) = 0;
  // Reads the JPEG frame record of `item` into `buffer`: its length, kMissing or kFailed.
  virtual int ReadFrame(const PlayItem& item, std::span<uint8_t> buffer) = 0;
  // Reads the event record of `item` into `block` (56 bytes): 20 + payload length, or
  // kMissing / kFailed.
  virtual int ReadEvent(const PlayItem& item, std::span<uint8_t> block) = 0;
};

struct ExportOptions {
  int64_t start = 0;           // the period, in item time (seconds since 1970), inclusive
  int64_t end = 0;
  std::string periodText;      // shown with the progress; empty: PeriodText(start, end)
  AviWriterOptions writer;     // frame rate, codec, quality
  int32_t captionBits = kAllColumns;
  int threads = 0;             // encoding threads; 0: one per core
  // While a playing window in a timed mode drives the export: its speed factor, read before
  // every frame (0: no pacing). Each frame then waits its recorded spacing divided by the
  // factor, less the time already spent, at most 2000 ms. Empty for the command line.
  std::function<double()> pacingFactor;
};

struct ExportProgress {
  int framesWritten = 0;
  int framesTotal = 0;         // frames counted by the first pass
  std::string status;          // "%s - %s frames": the period text and the frames so far
};
using ExportProgressFn = std::function<void(const ExportProgress&)>;

struct ExportResult {
  bool success = false;        // the second pass ran to its end
  std::string message;         // "Recording success.", "Recording fail." or the first pass's
  std::vector<std::string> messages;  // every message shown, in order, `message` last
  int framesFound = 0;         // JPEG items in the period
  int framesWritten = 0;
  int framesSkipped = 0;       // records missing or not decodable
  int eventsWritten = 0;       // captions made
  std::string codecName;
  std::string aviPath;
  std::string captionPath;     // empty when the caption file could not be created
};

// "MM/DD/YY HH:MM:SS ~ MM/DD/YY HH:MM:SS" of the local times of the period.
std::string PeriodText(int64_t start, int64_t end);

class ExportRun {
 public:
  // `source` must outlive the run; `showMessage` sees every message as it is shown.
  ExportRun(ExportSource& source, ExportOptions options, ShowMessageFn showMessage = {});
  ~ExportRun();
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;

  // The first pass. `choosePath` is asked once, at the first JPEG frame of the period, for the
  // AVI name ("" when the user cancelled); a name not ending in ".avi" creates nothing. true
  // when the writer is open and Record may run; else result() holds the message
  // ("Can not create AVI file\nor cancel by user." or "Source image dose not recorded
  // \nduring specified time.").
  bool Prepare(const std::function<std::string()>& choosePath);
  // The second pass: writes the frames and captions, calls `progress` after every frame
  // (caller's thread), stops early when `stop` is requested. Closes the writer and returns
  // the result with "Recording success." or "Recording fail.".
  const ExportResult& Record(const ExportProgressFn& progress = {}, std::stop_token stop = {});

  const ExportResult& result() const { return result_; }
  int framesFound() const { return result_.framesFound; }

 private:
  struct Pass;
  bool InPeriod(const PlayItem& item) const { return item.time >= options_.start && item.time <= options_.end; }
  void Show(std::string_view text);
  bool OpenWriter(const std::string& path, const PlayItem& item, bool& giveUp);
  bool RecordItem(const PlayItem& item, Pass& pass, const std::stop_token& stop);
  void Pace(std::span<const uint8_t> record, Pass& pass, const std::stop_token& stop);

  ExportSource& source_;
  ExportOptions options_;
  ShowMessageFn showMessage_;
  AviWriter writer_;
  ExportResult result_;
};

// Both passes in one call, for the command line: `aviPath` stands for the save dialog's name.
ExportResult RunExport(ExportSource& source, const std::string& aviPath, const ExportOptions& options,
                       const ExportProgressFn& progress = {}, std::stop_token stop = {},
                       ShowMessageFn showMessage = {});

}  // namespace qv::player
