// player-cli export and snapshot: a period of one server and camera to an AVI file with its
// caption file, and the first frame at a time to a JPEG snapshot, without a screen.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "player/cli/cli_commands.h"
#include "player/cli/cli_interrupt.h"
#include "player/cli/cli_report.h"
#include "player/engine/export.h"
#include "player/engine/search.h"

namespace qv::player::cli {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The row's play list over the period (items outside it are read past by the export).
Result<std::unique_ptr<engine::Search>> RowSearch(const engine::Source& source, int server, int camera,
                                                  std::time_t start, std::time_t end) {
  // Each call gets a fresh search from the source; its form must be filled before Run.
  auto search = source.NewSearch();
  engine::SearchForm& form = search->form();
  form.server = server;
  form.camera = camera;
  form.limit = false;
  form.useTimeRange = true;
  form.start = start;
  form.end = end;
  const engine::SearchResult found = search->Run();
  // Any outcome other than Finished becomes error code 1, with the search's status text as the
  // message.
  if (found.outcome != engine::SearchOutcome::Finished) return MakeError(1, found.status);
  return search;
}

Result<std::pair<std::time_t, std::time_t>> Period(const std::string& from, const std::string& to) {
  // Both times are parsed before either is checked, and either failing gives the same kTimeForms
  // message.
  const auto start = engine::ParseUserTime(from), end = engine::ParseUserTime(to);
  if (!start || !end) return MakeError(kExitUsage, kTimeForms);
  // Equal times pass; only an end before the start is refused.
  if (*end < *start) return MakeError(kExitUsage, "--to is before --from");
  return std::pair{*start, *end};
}

}  // namespace

Result<engine::CodecChoice> ParseCodec(const std::string& name) {
  if (name == "mpeg4v2") return engine::CodecChoice::Mpeg4V2;
  if (name == "msvideo1") return engine::CodecChoice::Video1;
  return MakeError(kExitUsage, "--codec is mpeg4v2 or msvideo1");
}

// All argument checks run before the source is opened, so a usage error needs no connection.
int RunExportCommand(const ExportArgs& a, const Common& c, std::ostream& out, std::ostream& err) {
  const auto period = Period(a.from, a.to);
  if (!period) return Fail(c.json, out, err, period.error().message, kExitUsage);
  const auto codec = ParseCodec(a.codec);
  if (!codec) return Fail(c.json, out, err, codec.error().message, kExitUsage);
  if (!engine::IsOfferedFrameRate(a.fps)) return Fail(c.json, out, err, "--fps is one of 30 25 20 15 10 5 2 1", kExitUsage);
  // A wrong extension fails with the engine's cannot-create message before any connection is made.
  if (!engine::HasAviExtension(a.outPath)) return Fail(c.json, out, err, engine::kMsgCannotCreateAvi);
  int exitCode = 0;
  const auto source = OpenSource(a, c, out, err, exitCode);
  if (!source) return exitCode;
  auto search = RowSearch(*source, a.server, a.camera, period->first, period->second);
  if (!search) return Fail(c.json, out, err, search.error().message);

  // Without --captions, the document's option bits choose the caption content.
  engine::ExportRequest request{a.server, a.camera, period->first, period->second, a.fps, *codec,
                                a.captions.value_or(engine::DocumentOptionBits())};
  std::vector<std::string> shown;
  auto job = engine::ExportJob::Open(**search, request, [&](std::string_view m) { shown.emplace_back(m); });
  if (!job) return Fail(c.json, out, err, job.error().message);
  // Prepare gets the output path through a callback; on failure the job's result message is
  // printed.
  if (!(*job)->Prepare([&] { return a.outPath; })) return Fail(c.json, out, err, (*job)->result().message);

  // The guard is installed only for the recording phase; its destructor restores the previous
  // SIGINT handler when the function returns.
  InterruptGuard interrupt;
  std::stop_source stop;
  // A progress line appears only in text mode when stderr is a terminal.
  ProgressLine line(!c.json && ::isatty(2));
  const engine::ExportResult& r = (*job)->Record([&](const engine::ExportProgress& p) {
    // The second argument is true once every frame has been written.
    line.Show(p.status + "  (" + std::to_string(p.framesWritten) + " of " + std::to_string(p.framesTotal) + ")",
              p.framesWritten == p.framesTotal);
    // SIGINT only sets a flag, which is polled here in the progress callback and turned into a
    // stop request on the token passed to Record.
    if (Interrupted()) stop.request_stop();
  }, stop.get_token());
  line.Finish();
  json report{{"source", a.source}, {"server", a.server}, {"camera", a.camera}, {"out", r.aviPath},
              {"captions", r.captionPath}, {"codec", r.codecName}, {"framesFound", r.framesFound},
              {"framesWritten", r.framesWritten}, {"framesSkipped", r.framesSkipped},
              {"captionsWritten", r.eventsWritten}, {"success", r.success}, {"message", r.message},
              {"messages", r.messages}, {"interrupted", stop.stop_requested()}};
  if (c.json) {
    out << report.dump(2) << "\n";
  } else {
    // A message equal to the final one is skipped on err, because the final one is printed on out.
    for (const std::string& m : r.messages)
      if (m != r.message) err << "player-cli: " << m << "\n";
    out << r.message << " " << r.framesWritten << " frames to " << r.aviPath << " (" << r.codecName << ")";
    if (!r.captionPath.empty()) out << ", captions in " << r.captionPath;
    out << "\n";
  }
  // An interrupt wins over success: the exit code is 130 even when the written part is reported.
  if (stop.stop_requested()) return 130;
  return r.success ? 0 : 1;
}

int RunSnapshotCommand(const SnapshotArgs& a, const Common& c, std::ostream& out, std::ostream& err) {
  const auto at = engine::ParseUserTime(a.at);
  if (!at) return Fail(c.json, out, err, kTimeForms, kExitUsage);
  // The empties are equal both when both options are given and when neither is, so exactly one of
  // them is required.
  if (a.outPath.empty() == a.dir.empty()) return Fail(c.json, out, err, "give either --out FILE.jpg or --dir DIR", kExitUsage);
  int exitCode = 0;
  const auto source = OpenSource(a, c, out, err, exitCode);
  if (!source) return exitCode;
  // The row from the time on: the frame at or after it is the first of the list.
  auto search = RowSearch(*source, a.server, a.camera, *at, std::numeric_limits<int32_t>::max());
  if (!search) return Fail(c.json, out, err, search.error().message);
  auto bytes = engine::SnapshotAt(**search, a.server, a.camera, *at, a.overlay);
  if (!bytes) return Fail(c.json, out, err, bytes.error().message);
  std::string path = a.outPath;
  if (path.empty()) {
    std::error_code ec;
    // The error code is ignored here; a folder that cannot be made shows up as WriteSnapshot's
    // failure.
    fs::create_directories(a.dir, ec);
    // The file name comes from SnapshotName applied to the JPEG bytes, plus ".jpg".
    path = (fs::path(a.dir) / (engine::SnapshotName(*bytes) + ".jpg")).string();
  }
  if (auto written = engine::WriteSnapshot(path, *bytes); !written)
    return Fail(c.json, out, err, written.error().message);
  if (c.json)
    out << json{{"out", path}, {"bytes", bytes->size()}, {"overlay", a.overlay}}.dump(2) << "\n";
  else
    out << "wrote " << bytes->size() << " bytes to " << path << "\n";
  return 0;
}

}  // namespace qv::player::cli
