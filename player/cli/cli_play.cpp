// player-cli play: one play list through the real playback engine without a screen. Each
// shown frame is a line (position, frame time, information line) and, with --frames-out, a
// JPEG file; paced speeds keep the recorded spacing.
#include <cstdio>
#include <filesystem>

#include "common/platform/atomic_file.h"
#include "player/cli/cli_commands.h"
#include "player/cli/cli_interrupt.h"
#include "player/cli/cli_report.h"
#include "player/engine/play.h"
#include "player/engine/search.h"

namespace qv::player::cli {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Writes a shown frame's record (a complete JPEG file) as frame_<number>_<position>.jpg.
Result<std::string> WriteFrame(const fs::path& folder, const engine::PlayEvent& f, std::size_t number) {
  if (folder.empty() || f.record.empty()) return std::string();
  char name[48];
  std::snprintf(name, sizeof name, "frame_%06zu_%06d.jpg", number, f.position);
  const fs::path path = folder / name;
  auto written = platform::WriteFileAtomically(path, std::span<const uint8_t>(f.record));
  if (!written) return MakeError(1, "cannot write " + path.string() + ": " + written.error().message);
  return path.string();
}

// The play list: a search of the one server and camera, over the whole recording or a period.
Result<void> FindList(engine::Search& search, const PlayArgs& a) {
  engine::SearchForm& form = search.form();
  form.server = a.server;
  form.camera = a.camera;
  form.limit = false;
  if (!a.from.empty()) {
    const auto from = engine::ParseUserTime(a.from), to = engine::ParseUserTime(a.to);
    if (!from || !to) return MakeError(kExitUsage, kTimeForms);
    form.useTimeRange = true;
    form.start = *from;
    form.end = *to;
  }
  const engine::SearchResult found = search.Run();
  if (found.outcome != engine::SearchOutcome::Finished) return MakeError(1, found.status);
  return {};
}

// Drives the window to the end of its list (or to Ctrl-C), handing each shown frame to `shown`.
// 0, 130 interrupted, or 1 when `shown` failed.
int PlayToEnd(engine::PlayGroup& group, engine::PlayWindow& wnd, bool backward,
              const std::function<bool(const engine::PlayEvent&)>& shown, std::vector<std::string>& messages) {
  bool failed = false;
  const auto drain = [&] {
    for (engine::PlayEvent& e : group.TakeEvents()) {
      if (e.kind == engine::PlayEventKind::Message) messages.push_back(e.text);
      if (e.kind == engine::PlayEventKind::Frame && !failed && !shown(e)) {
        failed = true;
        wnd.Stop();
      }
    }
  };
  if (backward) {
    // Backward starts from the last item: show it, then play back from there.
    wnd.Seek(wnd.Status().count - 1);
    while (!wnd.Status().suspended && wnd.Status().state != engine::kStateReady) {
      group.WaitEvents(std::chrono::milliseconds(20));
      drain();
    }
    wnd.PlayBackward();
  } else {
    wnd.PlayForward();
  }
  InterruptGuard interrupt;
  bool stopped = false;
  for (;;) {
    group.WaitEvents(std::chrono::milliseconds(100));
    drain();
    const engine::PlayStatus s = wnd.Status();
    if (s.state == engine::kStateReady || s.atEnd) break;
    if (Interrupted() && !stopped) {
      wnd.Stop();
      stopped = true;
    }
  }
  drain();
  return stopped ? 130 : failed ? 1 : 0;
}

}  // namespace

int RunPlayCommand(const PlayArgs& a, const Common& c, std::ostream& out, std::ostream& err) {
  if (a.from.empty() != a.to.empty()) return Fail(c.json, out, err, "--from and --to go together", kExitUsage);
  int exitCode = 0;
  const auto source = OpenSource(a, c, out, err, exitCode);
  if (!source) return exitCode;
  std::error_code ec;
  if (!a.framesOut.empty() && (fs::create_directories(a.framesOut, ec), !fs::is_directory(a.framesOut, ec)))
    return Fail(c.json, out, err, "cannot create the folder " + a.framesOut + " for --frames-out", 1);
  const auto codec = ParseCodec(a.codec);
  if (!codec) return Fail(c.json, out, err, codec.error().message, kExitUsage);
  if (!a.recordPath.empty() && !engine::HasAviExtension(a.recordPath))
    return Fail(c.json, out, err, engine::kMsgCannotCreateAvi, kExitUsage);

  auto search = source->NewSearch();
  if (auto found = FindList(*search, a); !found) return Fail(c.json, out, err, found.error().message, found.error().code);

  // Every frame is taken before the pump goes on, with its record when frames are written.
  engine::PlayGroup group(*search, {.keepRecords = !a.framesOut.empty(), .holdFrames = true, .pictures = false});
  engine::PlayWindow& wnd = *group.Open(a.server, a.camera);
  wnd.SetSpeed(a.speed);
  json frames = json::array();
  std::vector<std::string> messages;
  std::string writeError;
  std::size_t shownCount = 0;
  int lastPosition = -1;
  const auto shown = [&](const engine::PlayEvent& f) {
    // The end of the list repaints the last frame: a repaint is not a new frame.
    if (f.position == lastPosition) return true;
    lastPosition = f.position;
    auto file = WriteFrame(a.framesOut, f, shownCount++);
    if (!file) {
      writeError = file.error().message;
      return false;
    }
    const std::string time = engine::TimeText(f.listTime);
    if (c.json) {
      json frame{{"position", f.position}, {"time", time}, {"found", f.present}, {"info", JsonSafe(f.text)},
                 {"width", f.width}, {"height", f.height}, {"file", *file}};
      if (f.hasItem) frame.update({{"fileId", f.fileId}, {"offset", f.offset}});
      frames.push_back(std::move(frame));
    } else {
      char line[96];
      std::snprintf(line, sizeof line, "%6d  %-19s  ", f.position, time.c_str());
      out << line << (f.present ? JsonSafe(f.text) : std::string("Image Not Found"));
      if (f.hasItem) {
        std::snprintf(line, sizeof line, "  [0x%08x %d]", f.fileId, f.offset);
        out << line;
      }
      out << "\n";
      out.flush();
    }
    return true;
  };
  const int count = wnd.Status().count;
  int result = 0;
  if (!a.recordPath.empty())
    wnd.StartRecording(a.recordPath, {a.fps, *codec, engine::DocumentOptionBits()});
  if (wnd.Status().state == engine::kStateReady) {
    result = PlayToEnd(group, wnd, a.backward, shown, messages);
    if (result == 0 && !messages.empty()) result = 1;
  }
  // Playing stopped: the record command's files are closed.
  const engine::RecordingStatus recorded = wnd.Recording();
  wnd.StopRecording();
  for (engine::PlayEvent& e : group.TakeEvents())
    if (e.kind == engine::PlayEventKind::Message) messages.push_back(e.text);
  group.CloseAll();
  if (!writeError.empty()) messages.push_back(writeError);
  if (c.json) {
    out << json::object({{"source", a.source}, {"server", a.server}, {"camera", a.camera}, {"items", count},
                         {"speed", engine::kSpeedLabels[static_cast<std::size_t>(a.speed)]}, {"frames", frames},
                         {"messages", messages}, {"interrupted", result == 130},
                         {"recorded", {{"out", recorded.path}, {"frames", recorded.frames}, {"codec", recorded.codecName},
                                       {"captions", recorded.captionPath}}}})
               .dump(2)
        << "\n";
  } else {
    if (count == 0) out << "no frames of server " << a.server << " camera " << a.camera << "\n";
    for (const std::string& m : messages) err << "player-cli: " << m << "\n";
    if (!a.recordPath.empty())
      out << "recorded " << recorded.frames << " frames to " << recorded.path << " (" << recorded.codecName << ")"
          << (recorded.captionPath.empty() ? "" : ", captions in " + recorded.captionPath) << "\n";
  }
  if (result == 0 && !a.recordPath.empty() && recorded.frames == 0 && count > 0) result = 1;
  return result;
}

}  // namespace qv::player::cli
