/*
 * Builds exports and snapshots of one search row. OpenRow makes the row a play list of its own and
 * an export reader over it. An ExportJob then goes through Prepare, optionally Reconfigure, and
 * Record. If the job is dropped before Record, its destructor deletes the prepared files.
 */
#include "player/engine/export.h"

#include <filesystem>

#include "player/app/document.h"
#include "player/app/player_cfg.h"
#include "player/app/startup.h"
#include "player/engine/engine_impl.h"
#include "player/export/play_list_source.h"
#include "player/export/snapshot.h"
#include "player/playback/play_list.h"

namespace qv::player::engine {
namespace {

// The reader a playing window of the row would use, over a play list of the row's own.
struct RowSource {
  // Declared before source so that it is destroyed after it, because source is opened over this
  // list.
  CPlayList list;
  std::unique_ptr<ExportSource> source;
};

Result<std::unique_ptr<RowSource>> OpenRow(Search& search, int server, int camera, const MessageFn& show) {
  auto row = std::make_unique<RowSource>();
  const Search::Impl& s = search.impl();
  if (!row->list.Create(&s.store, server, camera) || row->list.Count() == 0)
    return MakeError(1, kMsgNoSourceImage);
  PlaySource play{s.source.search.mode, s.store.sourcePath(), s.source.search.native, s.source.remoteOffset};
  if (s.source.server) play.path = s.source.server->address + ":" + std::to_string(s.source.server->port);
  auto opened = OpenExportSource(play, row->list, show);
  if (!opened) return opened.error();
  row->source = std::move(*opened);
  return row;
}

}  // namespace

struct ExportJob::Impl {
  // row comes before run, so run, which was built over row's source, is destroyed first.
  std::unique_ptr<RowSource> row;
  ExportOptions options;
  MessageFn show;
  std::unique_ptr<ExportRun> run;
  bool recorded = false;
};

ExportJob::ExportJob(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A job prepared and never recorded leaves no files: the first pass made the AVI and its
// caption file for the second, and the user cancelled in between.
ExportJob::~ExportJob() {
  // A recorded job, or one that never got a run, keeps its files.
  if (!impl_ || !impl_->run || impl_->recorded) return;
  const ExportResult prepared = impl_->run->result();
  // The run is reset before removal so that both files are closed first.
  impl_->run.reset();  // closes both files
  std::error_code ec;
  // The error_code overload keeps a missing or locked file from throwing inside the destructor.
  for (const std::string& path : {prepared.aviPath, prepared.captionPath})
    if (!path.empty()) std::filesystem::remove(path, ec);
}

Result<std::unique_ptr<ExportJob>> ExportJob::Open(Search& search, const ExportRequest& r, MessageFn showMessage) {
  auto row = OpenRow(search, r.server, r.camera, showMessage);
  if (!row) return row.error();
  ExportOptions options;
  options.start = r.start;
  options.end = r.end;
  options.writer.fps = r.fps;
  options.writer.codec = r.codec;
  options.captionBits = r.captionBits;
  options.pacingFactor = r.pacingFactor;
  auto impl = std::make_unique<Impl>();
  impl->row = std::move(*row);
  impl->options = std::move(options);
  impl->show = std::move(showMessage);
  impl->run = std::make_unique<ExportRun>(*impl->row->source, impl->options, impl->show);
  return std::unique_ptr<ExportJob>(new ExportJob(std::move(impl)));
}

bool ExportJob::Prepare(const std::function<std::string()>& choosePath) { return impl_->run->Prepare(choosePath); }

bool ExportJob::Reconfigure(int fps, CodecChoice codec, int32_t captionBits) {
  const std::string path = impl_->run->result().aviPath;
  // Reconfigure works only after a Prepare that chose a path and before Record. Otherwise it
  // changes nothing and returns false.
  if (impl_->recorded || path.empty()) return false;
  impl_->options.writer.fps = fps;
  impl_->options.writer.codec = codec;
  impl_->options.captionBits = captionBits;
  impl_->run.reset();  // closes the file of the first pass before it is made again
  impl_->run = std::make_unique<ExportRun>(*impl_->row->source, impl_->options, impl_->show);
  // The new run is prepared at the same path, so the user is not asked again.
  return impl_->run->Prepare([&] { return path; });
}

const ExportResult& ExportJob::Record(const std::function<void(const ExportProgress&)>& progress, std::stop_token stop) {
  // This is set before recording, so files are kept even when Record stops early or fails.
  impl_->recorded = true;
  return impl_->run->Record(progress, std::move(stop));
}

const ExportResult& ExportJob::result() const { return impl_->run->result(); }

std::vector<CodecOption> CodecOptions() {
  std::vector<CodecOption> out;
  // Each choice is named by the first entry CodecsFor lists.
  for (const CodecChoice c : {CodecChoice::Mpeg4V2, CodecChoice::Video1}) out.push_back({c, CodecsFor(c).front().name});
  return out;
}

int32_t DocumentOptionBits() {
  std::error_code ec;
  const auto file = PlayerCfgPath(ProgramFolder());
  // Without a player.cfg, every caption column is on, matching the document's default.
  if (!std::filesystem::exists(file, ec)) return kAllColumns;
  return LoadPlayerCfg(file).optionBits;
}

Result<std::vector<uint8_t>> SnapshotAt(Search& search, int server, int camera, int64_t time, bool overlay,
                                        MessageFn showMessage) {
  auto row = OpenRow(search, server, camera, showMessage);
  if (!row) return row.error();
  auto record = FirstFrameFrom(*(*row)->source, time);
  if (!record) return record.error();
  // Without an overlay, the stored frame record is returned as it is.
  if (!overlay) return record;
  return BuildSnapshot(*record, nullptr, true);
}

std::string SnapshotName(std::span<const uint8_t> record) { return qv::player::SnapshotName(record); }

Result<void> WriteSnapshot(const std::string& path, std::span<const uint8_t> bytes) {
  return WriteSnapshotFile(path, bytes);
}

}  // namespace qv::player::engine
