// player-cli search: one page of a search on any of the three kinds of source, its play-list
// files written to a folder and its result rows printed.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "common/platform/qv_home.h"
#include "player/cli/cli_commands.h"
#include "player/cli/cli_interrupt.h"
#include "player/cli/cli_report.h"
#include "player/cli/cli_source.h"
#include "player/search/result_rows.h"
#include "player/search/search_session.h"

namespace qv::player::cli {
namespace {

using nlohmann::json;

// One progress line on a terminal, rewritten in place at most ten times a second.
class ProgressLine {
 public:
  explicit ProgressLine(bool terminal) : terminal_(terminal) {}
  void Show(const SearchProgress& p) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (p.status == last_ && now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    last_ = p.status;
    std::string status = p.status.size() > 40 ? p.status.substr(0, 37) + "..." : p.status;
    std::fprintf(stderr, "\r%-40s %d hits\033[K", status.c_str(), p.hits);
    std::fflush(stderr);
    dirty_ = true;
  }
  void Finish() {
    if (dirty_) std::fputs("\r\033[K", stderr);
    dirty_ = false;
  }

 private:
  bool terminal_;
  bool dirty_ = false;
  std::string last_;
  std::chrono::steady_clock::time_point shown_{};
};

}  // namespace

int RunSearchCommand(const SearchArgs& a, const Common& c, std::ostream& out, std::ostream& err) {
  if ((a.from.empty()) != (a.to.empty())) return Fail(c.json, out, err, "--from and --to go together", 2);
  if (!a.from.empty() && !a.conditions.empty())
    return Fail(c.json, out, err, "give either --from/--to (a simple search) or --condition, not both", 2);
  auto prepared = PrepareSource(a.source, {a.relayHost, a.relayId}, c);
  if (!prepared) return Fail(c.json, out, err, prepared.error().message, prepared.error().code == 2 ? 2 : 1);
  std::vector<std::string> messages;
  const std::filesystem::path folder = a.playlists.empty() ? platform::QvHome() / "playlists" : std::filesystem::path(a.playlists);
  ResultStore store(folder, static_cast<uint32_t>(::getpid()));
  store.Clear();
  SearchSession session(prepared->search, store, [&](std::string_view m) { messages.emplace_back(m); });
  SearchForm& form = session.form();
  form.server = a.server;
  form.camera = a.server >= 0 ? a.camera : -1;
  if (a.pageSize > 0) form.pageMax = a.pageSize;
  if (!a.from.empty()) {
    const auto from = ParseCliTime(a.from), to = ParseCliTime(a.to);
    if (!from || !to) return Fail(c.json, out, err, "times are written \"MM-DD HH:MM\" or \"YYYY-MM-DD HH:MM\"", 2);
    form.useTimeRange = true;
    form.start = *from;
    form.end = *to;
  }
  if (prepared->server) session.SetConditionMax(prepared->server->MaxChannel());
  for (const std::string& text : a.conditions) {
    auto condition = ParseConditionText(text);
    if (!condition) return Fail(c.json, out, err, condition.error().message, 2);
    // The dialog takes server and camera from the selection when the text leaves them open.
    if (condition->server == -1 && a.server >= 0) condition->server = static_cast<int16_t>(a.server);
    if (condition->camera == -1 && a.server >= 0 && a.camera >= 1) condition->camera = static_cast<int8_t>(a.camera);
    if (!session.AddCondition(*condition)) return Fail(c.json, out, err, messages.back(), 2);
  }

  InterruptGuard interrupt;
  ProgressLine line(!c.json && ::isatty(2));
  const SearchCallbacks callbacks{[&](const SearchProgress& p) { line.Show(p); }, [] { return Interrupted().load(); }};
  SearchResult r = session.Search(callbacks);
  while (r.outcome == SearchOutcome::Finished && session.page() < a.page && session.nextEnabled())
    r = session.NextPage(callbacks);
  line.Finish();

  const int32_t offset = 0;  // the recording-server entry keeps no time offset yet
  const auto rows = ResultRows(store, [&](int s, int cam) { return prepared->Names(s, cam); },
                               prepared->search.mode == kModeImageProvider ? &offset : nullptr);
  const char* outcome = r.outcome == SearchOutcome::Finished ? "finished" : r.outcome == SearchOutcome::Cancelled ? "cancelled" : "failed";
  json report{{"source", a.source}, {"mode", prepared->search.mode}, {"page", session.page()}, {"hits", r.hits},
              {"outcome", outcome}, {"status", r.status}, {"nextPage", session.nextEnabled()},
              {"playlists", store.baseName().string()}, {"rows", json::array()}};
  for (const ResultRow& row : rows)
    report["rows"].push_back({{"channel", row.channel}, {"server", row.server}, {"camera", row.camera},
                              {"serverName", JsonSafe(row.serverName)}, {"cameraName", JsonSafe(row.cameraName)},
                              {"frames", row.frames}, {"firstTime", row.firstTime}, {"lastTime", row.lastTime},
                              {"start", row.start}, {"end", row.end},
                              {"playlist", store.PlayListPath(row.server, row.camera).string()}});
  if (c.json) {
    out << report.dump(2) << "\n";
  } else {
    out << r.status << " Page " << session.page() << ": " << r.hits << " hits"
        << (session.nextEnabled() ? " (more on the next page)" : "") << "\n";
    if (!rows.empty()) {
      char line2[256];
      std::snprintf(line2, sizeof line2, "%-8s %-20s %-20s %8s  %-19s  %-19s\n", "Channel", "Server", "Camera", "Frames",
                    "Start Time", "End Time");
      out << line2;
      for (const ResultRow& row : rows) {
        std::snprintf(line2, sizeof line2, "%-8s %-20s %-20s %8d  %-19s  %-19s\n", row.channel.c_str(),
                      JsonSafe(row.serverName).c_str(), JsonSafe(row.cameraName).c_str(), row.frames, row.start.c_str(),
                      row.end.c_str());
        out << line2;
      }
      out << "play lists: " << store.baseName().string() << ".SSC\n";
    }
    for (const std::string& m : messages) err << "player-cli: " << m << "\n";
  }
  if (r.outcome == SearchOutcome::Cancelled) return 130;
  if (r.outcome == SearchOutcome::Failed) {
    if (!c.json) err << "player-cli: " << r.status << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qv::player::cli
