// player-cli search: one page of a search on any of the three kinds of source, its play-list
// files written to a folder and its result rows printed.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "player/cli/cli_commands.h"
#include "player/cli/cli_interrupt.h"
#include "player/cli/cli_report.h"
#include "player/engine/search.h"

namespace qv::player::cli {
namespace {

using nlohmann::json;

// The search's status and hits on the progress line.
void ShowProgress(ProgressLine& line, const engine::SearchProgress& p, std::string& last) {
  const std::string status = p.status.size() > 40 ? p.status.substr(0, 37) + "..." : p.status;
  char text[96];
  std::snprintf(text, sizeof text, "%-40s %d hits", status.c_str(), p.hits);
  line.Show(text, p.status != last);
  last = p.status;
}

}  // namespace

// The file id and offset of a row's items, as `player-cli frame` takes them: the first
// kItemsShown of each row, to keep the report readable ("itemsTruncated" tells).
constexpr int kItemsShown = 10000;
json Items(const engine::Search& search, int server, int camera) {
  json items = json::array();
  for (const PlayItem& item : search.Items(server, camera, 0, kItemsShown))
    items.push_back({{"fileId", item.fileId}, {"offset", item.offset}, {"mediaType", item.mediaType}, {"time", item.time}});
  return items;
}

int RunSearchCommand(const SearchArgs& a, const Common& c, std::ostream& out, std::ostream& err) {
  if ((a.from.empty()) != (a.to.empty())) return Fail(c.json, out, err, "--from and --to go together", kExitUsage);
  if (!a.from.empty() && !a.conditions.empty())
    return Fail(c.json, out, err, "give either --from/--to (a simple search) or --condition, not both", kExitUsage);
  int exitCode = 0;
  const auto source = OpenSource(a, c, out, err, exitCode);
  if (!source) return exitCode;
  std::vector<std::string> messages;
  auto search = source->NewSearch([&](std::string_view m) { messages.emplace_back(m); });
  search->KeepPlayLists();  // the command's result: the play lists it names
  engine::SearchForm& form = search->form();
  form.server = a.server;
  form.camera = a.server >= 0 ? a.camera : -1;
  if (a.pageSize > 0) form.pageMax = a.pageSize;
  if (!a.from.empty()) {
    const auto from = engine::ParseUserTime(a.from), to = engine::ParseUserTime(a.to);
    if (!from || !to) return Fail(c.json, out, err, kTimeForms, kExitUsage);
    form.useTimeRange = true;
    form.start = *from;
    form.end = *to;
  }
  for (const std::string& text : a.conditions)
    if (auto added = search->AddConditionText(text); !added) return Fail(c.json, out, err, added.error().message, kExitUsage);

  InterruptGuard interrupt;
  ProgressLine line(!c.json && ::isatty(2));
  std::string lastStatus;
  const engine::SearchCallbacks callbacks{[&](const engine::SearchProgress& p) { ShowProgress(line, p, lastStatus); },
                                          [] { return Interrupted().load(); }};
  engine::SearchResult r = search->Run(callbacks);
  while (r.outcome == engine::SearchOutcome::Finished && search->page() < a.page && search->nextEnabled())
    r = search->NextPage(callbacks);
  line.Finish();

  const auto rows = search->Rows();
  const char* outcome = r.outcome == engine::SearchOutcome::Finished ? "finished" : r.outcome == engine::SearchOutcome::Cancelled ? "cancelled" : "failed";
  json report{{"source", a.source}, {"mode", source->mode()}, {"page", search->page()}, {"hits", r.hits},
              {"outcome", outcome}, {"status", r.status}, {"nextPage", search->nextEnabled()},
              {"playlists", search->playlistBase().string()}, {"rows", json::array()}};
  for (const engine::ResultRow& row : rows)
    report["rows"].push_back({{"channel", row.channel}, {"server", row.server}, {"camera", row.camera},
                              {"serverName", JsonSafe(row.serverName)}, {"cameraName", JsonSafe(row.cameraName)},
                              {"frames", row.frames}, {"firstTime", row.firstTime}, {"lastTime", row.lastTime},
                              {"start", row.start}, {"end", row.end},
                              {"playlist", search->PlayListPath(row.server, row.camera).string()},
                              {"items", Items(*search, row.server, row.camera)},
                              {"itemsTruncated", search->ItemCount(row.server, row.camera) > kItemsShown}});
  if (c.json) {
    out << report.dump(2) << "\n";
  } else {
    out << r.status << " Page " << search->page() << ": " << r.hits << " hits"
        << (search->nextEnabled() ? " (more on the next page)" : "") << "\n";
    if (!rows.empty()) {
      char line2[256];
      std::snprintf(line2, sizeof line2, "%-8s %-20s %-20s %8s  %-19s  %-19s\n", "Channel", "Server", "Camera", "Frames",
                    "Start Time", "End Time");
      out << line2;
      for (const engine::ResultRow& row : rows) {
        std::snprintf(line2, sizeof line2, "%-8s %-20s %-20s %8d  %-19s  %-19s\n", row.channel.c_str(),
                      JsonSafe(row.serverName).c_str(), JsonSafe(row.cameraName).c_str(), row.frames, row.start.c_str(),
                      row.end.c_str());
        out << line2;
      }
      out << "play lists: " << search->playlistBase().string() << ".SSC\n";
    }
    for (const std::string& m : messages) err << "player-cli: " << m << "\n";
  }
  if (r.outcome == engine::SearchOutcome::Cancelled) return 130;
  if (r.outcome == engine::SearchOutcome::Failed) {
    if (!c.json) err << "player-cli: " << r.status << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qv::player::cli
