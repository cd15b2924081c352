// The sources player-cli reads, as a user types them: nip://[user:password@]host:port (a
// recording server, possibly found through the relay), a catalogue (SavedList.bin,
// rvs_idx_list.cfg), an exported folder's rvs_qv.cfg, or a single recording (.fjp or .idx).
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "player/cli/cli_commands.h"
#include "player/remote/rvs_conf.h"
#include "player/search/folder_config.h"
#include "player/search/search_run.h"

namespace qv::player::cli {

enum class SourceKind { Remote, Catalogue, FolderConfig, Recording, Unknown };

SourceKind ClassifySource(std::string_view source);
// Case-insensitive suffix test (`tail` in lower case).
bool EndsWith(std::string_view s, std::string_view tail);
// A path typed on this machine in its stored form: drive-letter paths stay, native ones are
// made absolute.
std::string StoredForm(std::string_view path);
// The message for a source of no known form.
std::string UnknownSourceMessage(std::string_view source);

struct RemoteArgs {
  std::string relayHost;
  std::string relayId;
};

// A source made ready for a search or a playback: the search source, the recording server
// entry (remote), the names of an exported folder's servers.
struct PreparedSource {
  SearchSource search;
  std::unique_ptr<RvsContext> context;
  std::unique_ptr<CRvsConf> server;   // remote only; logged in and configured
  std::unique_ptr<FolderConfig> folder;  // rvs_qv.cfg only
  // Names of a server and camera where the source knows them.
  std::pair<std::string, std::string> Names(int server, int camera) const;
};

// Checks and opens `source`: a remote server is logged in to and configured (its messages
// on failure), an rvs_qv.cfg is loaded and its catalogue rebuilt. Error 2 for a source of no
// known form, 1 for one that cannot be used.
Result<PreparedSource> PrepareSource(const std::string& source, const RemoteArgs& remote, const Common& common);

// "MM-DD HH:MM" (this year) or "YYYY-MM-DD HH:MM" in local time; nullopt for another form.
std::optional<std::time_t> ParseCliTime(std::string_view text);

}  // namespace qv::player::cli
