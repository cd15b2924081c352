// Exports and snapshots as the faces ask for them: a period of a result row to an AVI file
// with its caption file (the export dialog, `player-cli export`), the first frame at a time as
// a JPEG snapshot (`player-cli snapshot`), and the texts of the event records that the
// captions and the event log list show.
//
// Threads: ExportJob and SnapshotAt block their caller (a dialog's worker thread, or
// player-cli's main thread); their callbacks run on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "common/result.h"
#include "player/engine/engine.h"
#include "player/export/avi_writer.h"
#include "player/export/event_text.h"
#include "player/export/export_run.h"
#include "player/export/snapshot.h"

namespace qv::player::engine {

class Search;

// The value types and texts of exports, shared with the library below.
using qv::player::CodecChoice;
using qv::player::EventText;
using qv::player::ExportProgress;
using qv::player::ExportResult;
using qv::player::HasAviExtension;
using qv::player::IsOfferedFrameRate;
using qv::player::kAllColumns;
using qv::player::kFrameRates;
using qv::player::kMsgCannotCreateAvi;
using qv::player::kMsgNoSourceImage;
using qv::player::kMsgRecordingFail;
using qv::player::kMsgRecordingSuccess;
using qv::player::kSnapshotExtension;
using qv::player::kSnapshotFilter;
using qv::player::PeriodText;

// A codec choice and the name of the codec it tries first, for a dialog's list.
struct CodecOption {
  CodecChoice choice;
  std::string name;
};
std::vector<CodecOption> CodecOptions();

struct ExportRequest {
  int server = 0;
  int camera = 1;
  int64_t start = 0;          // the period in item time (seconds since 1970), both ends included
  int64_t end = 0;
  int fps = 30;               // one of kFrameRates
  CodecChoice codec = CodecChoice::Mpeg4V2;
  int32_t captionBits = kAllColumns;
  // While the row's play window plays in a timed mode: its speed factor (PacingFactor), read
  // on the export's thread before every frame; each frame then keeps its recorded spacing at
  // that speed. Empty or 0: no pacing.
  std::function<double()> pacingFactor;
};

// One export of a row's period: Prepare is the first pass (it asks for the file name at the
// first frame of the period), Record the second. The search must outlive the job.
class ExportJob {
 public:
  // Opens the reader of the row's play list. Fails with the reader's message.
  static Result<std::unique_ptr<ExportJob>> Open(Search& search, const ExportRequest& request,
                                                 MessageFn showMessage = {});
  ~ExportJob();  // a job prepared and never recorded removes the files its first pass made
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;

  // true when the AVI file is open and Record may run; otherwise result() holds the message
  // ("Can not create AVI file\nor cancel by user.", "Source image dose not recorded \nduring
  // specified time." ...). `choosePath` returns "" when the user cancelled.
  bool Prepare(const std::function<std::string()>& choosePath);
  // Other writer and caption settings for a prepared job, before Record (the frame rate and
  // codec chosen after the file name, the caption options changed meanwhile): the first pass
  // runs again with them and makes the same AVI file anew. Prepare's result; false without an
  // AVI file to make again.
  bool Reconfigure(int fps, CodecChoice codec, int32_t captionBits);
  // Writes the frames and captions; `progress` after every frame; ends early on `stop`.
  const ExportResult& Record(const std::function<void(const ExportProgress&)>& progress = {},
                             std::stop_token stop = {});
  const ExportResult& result() const;

  struct Impl;

 private:
  explicit ExportJob(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The option bits of the captions and the event log's columns that the user's document keeps
// (player.cfg); all columns when it keeps none.
int32_t DocumentOptionBits();

// The first JPEG frame of a row at or after `time`, as the snapshot file's bytes: the stored
// record unchanged, or with `overlay` re-encoded with the time text drawn into it.
Result<std::vector<uint8_t>> SnapshotAt(Search& search, int server, int camera, int64_t time, bool overlay,
                                        MessageFn showMessage = {});
// "%04d%02d%02d %02dh%02dm%02ds%03d[CAM%d]" of a snapshot's frame header (no extension).
std::string SnapshotName(std::span<const uint8_t> record);
// Writes a snapshot file whole (through a temporary file); the error says why not.
Result<void> WriteSnapshot(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace qv::player::engine
