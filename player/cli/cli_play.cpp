// player-cli play: one play list through the real playback engine without a screen. Each
// shown frame is a line (position, frame time, information line) and, with --frames-out, a
// JPEG file; paced speeds keep the recorded spacing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/platform/qv_home.h"
#include "player/cli/cli_commands.h"
#include "player/cli/cli_interrupt.h"
#include "player/cli/cli_report.h"
#include "player/cli/cli_source.h"
#include "player/playback/headless_view.h"
#include "player/search/result_rows.h"
#include "player/search/search_session.h"

namespace qv::player::cli {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Writes the current record of `image` (a complete JPEG file) as frame_<position>.jpg.
std::string WriteFrame(const fs::path& folder, const ShownFrame& f, const CQuvaImage& image, std::size_t number) {
  const auto record = image.CurrentRecord();
  if (folder.empty() || record.empty()) return {};
  char name[48];
  std::snprintf(name, sizeof name, "frame_%06zu_%06d.jpg", number, f.position);
  const fs::path path = folder / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  return path.string();
}

}  // namespace

int RunPlayCommand(const PlayArgs& a, const Common& c, std::ostream& out, std::ostream& err) {
  if (a.from.empty() != a.to.empty()) return Fail(c.json, out, err, "--from and --to go together", 2);
  auto prepared = PrepareSource(a.source, {a.relayHost, a.relayId}, c);
  if (!prepared) return Fail(c.json, out, err, prepared.error().message, prepared.error().code == 2 ? 2 : 1);
  std::error_code ec;
  if (!a.framesOut.empty() && (fs::create_directories(a.framesOut, ec), !fs::is_directory(a.framesOut, ec)))
    return Fail(c.json, out, err, "cannot create the folder " + a.framesOut + " for --frames-out", 1);

  // The play list: a search of the one server and camera.
  const fs::path folder = a.playlists.empty() ? platform::QvHome() / "playlists" : fs::path(a.playlists);
  ResultStore store(folder, static_cast<uint32_t>(::getpid()));
  store.Clear();
  SearchSession session(prepared->search, store, {});
  session.form().server = a.server;
  session.form().camera = a.camera;
  session.form().limit = false;
  if (!a.from.empty()) {
    const auto from = ParseCliTime(a.from), to = ParseCliTime(a.to);
    if (!from || !to) return Fail(c.json, out, err, "times are written \"MM-DD HH:MM\" or \"YYYY-MM-DD HH:MM\"", 2);
    session.form().useTimeRange = true;
    session.form().start = *from;
    session.form().end = *to;
  }
  const SearchResult found = session.Search({});
  if (found.outcome != SearchOutcome::Finished) return Fail(c.json, out, err, found.status, 1);

  // The store keeps the data file of a single recording (the index may have been named).
  PlaySource source{prepared->search.mode, store.sourcePath(), prepared->search.native, 0};
  if (prepared->server) source.path = prepared->server->address + ":" + std::to_string(prepared->server->port);
  json frames = json::array();
  std::size_t shownCount = 0;
  const bool json = c.json;
  int lastPosition = -1;
  HeadlessPlayView view([&](const ShownFrame& f, const CQuvaImage& image) {
    // The end of the list repaints the last frame: a repaint is not a new frame.
    if (f.position == lastPosition) return;
    lastPosition = f.position;
    const std::string file = WriteFrame(a.framesOut, f, image, shownCount++);
    const std::string time = ResultTimeText(f.listTime);
    if (json) {
      frames.push_back({{"position", f.position}, {"time", time}, {"found", f.present}, {"info", JsonSafe(f.info)},
                        {"width", f.width}, {"height", f.height}, {"file", file}});
    } else {
      char line[64];
      std::snprintf(line, sizeof line, "%6d  %-19s  ", f.position, time.c_str());
      out << line << (f.present ? JsonSafe(f.info) : std::string("Image Not Found")) << "\n";
      out.flush();
    }
  }, false);
  auto pool = SbPool::Create(kEventPoolBlockSize, kEventPoolBlocks);
  HeadlessEventLog events(*pool);
  CPlayList list;
  list.Create(&store, a.server, a.camera);
  int result = 0;
  {
    CPlayWnd wnd(view, list, c.models, source, &events, pool.get());
    wnd.ListReady();
    wnd.SetSpeed(a.speed);
    if (wnd.state() == kStateReady) {
      InterruptGuard interrupt;
      const auto ended = [&] {
        return wnd.state() == kStateReady || (wnd.PumpSuspended() && wnd.command() == kCmdEndOfList);
      };
      if (a.backward) {
        // Backward starts from the last item: show it, then play back from there.
        wnd.Seek(list.Count() - 1);
        while (!wnd.PumpSuspended() && wnd.state() != kStateReady) view.RunNotes(wnd, {}, std::chrono::milliseconds(20));
        wnd.PlayBackward();
      } else {
        wnd.PlayForward();
      }
      bool stopped = false;
      while (!view.RunNotes(wnd, ended, std::chrono::milliseconds(100))) {
        if (Interrupted() && !stopped) {
          wnd.Stop();
          stopped = true;
          result = 130;
        }
      }
      if (result == 0 && !view.messages().empty()) result = 1;
    }
  }
  const int count = list.Count();
  store.Clear();  // the play list was this run's own
  if (json) {
    out << json::object({{"source", a.source}, {"server", a.server}, {"camera", a.camera}, {"items", count},
                         {"speed", kSpeedLabels[static_cast<std::size_t>(a.speed)]}, {"frames", frames},
                         {"messages", view.messages()}, {"interrupted", result == 130}})
               .dump(2)
        << "\n";
  } else {
    if (count == 0) out << "no frames of server " << a.server << " camera " << a.camera << "\n";
    for (const std::string& m : view.messages()) err << "player-cli: " << m << "\n";
  }
  return result;
}

}  // namespace qv::player::cli
