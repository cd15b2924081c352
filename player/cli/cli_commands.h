// The commands of `player-cli`, the player's core without a screen. Each writes its report
// to `out` (text, or JSON with `json`) and its failure, with the player's message texts, to
// `err` (or as {"error": ...} on `out` with `json`), and returns the exit code: 0 done,
// 1 failed, 2 bad arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "player/app/model_table.h"
#include "player/app/path_map.h"
#include "player/remote/rvs_conf.h"

namespace qv::player::cli {

// nip://[user:password@]host:port; host and port may be left out (nip://user:pw@) when the
// relay finds the server.
struct NipUrl {
  std::string user;
  std::string password;
  std::string host;
  int port = 0;
};
Result<NipUrl> ParseNipUrl(std::string_view url, bool hostOptional);

struct Common {
  bool json = false;
  const ModelTable* models = nullptr;
  NativePathFn native;  // stored paths to native ones
};

// Points `conf` (made over `context`) at the recording server of `url`: directly, or through the
// relay at `relayHost` when `relayId` is given (then host and port may be left out). Fills the
// context's model table and relay host; connects nothing. Fails, changing nothing, when the
// address does not parse.
Result<void> AimAtServer(std::string_view url, const std::string& relayHost, const std::string& relayId,
                         const Common& common, RvsContext& context, CRvsConf& conf);

struct SitesArgs {
  std::string url;
  std::string relayHost;  // empty: a direct connection
  std::string relayId;
};
int RunSites(const SitesArgs& args, const Common& common, std::ostream& out, std::ostream& err);

int RunCatalogue(const std::string& configPath, const Common& common, std::ostream& out, std::ostream& err);

struct FrameArgs {
  std::string source;  // nip://..., a catalogue path, or a recording (.fjp or .idx)
  uint32_t fileId = 0;
  int32_t offset = 0;
  bool event = false;
  std::string outPath;
  std::string relayHost;
  std::string relayId;
};
int RunFrame(const FrameArgs& args, const Common& common, std::ostream& out, std::ostream& err);

struct SearchArgs {
  std::string source;
  std::string from, to;                 // "MM-DD HH:MM" or "YYYY-MM-DD HH:MM"
  std::vector<std::string> conditions;  // the player's text form
  int server = -1;
  int camera = -1;
  int pageSize = 0;                     // 0: the source's default
  int page = 1;
  std::string playlists;                // folder; empty: $QV_HOME/playlists
  std::string relayHost;
  std::string relayId;
};
// Exit codes as above, and 130 when Ctrl-C cancelled the search (the rows found are printed).
int RunSearchCommand(const SearchArgs& args, const Common& common, std::ostream& out, std::ostream& err);

struct PlayArgs {
  std::string source;
  int server = 0;
  int camera = 1;
  int speed = 3;          // speed combo entry 0-12
  bool backward = false;
  std::string from, to;
  std::string framesOut;  // folder for the shown frames; empty: none written
  std::string playlists;
  std::string relayHost;
  std::string relayId;
};
// Plays the list of one server and camera to its end: 0; 1 when the pump ended on a failure
// (its message printed); 130 when Ctrl-C stopped it.
int RunPlayCommand(const PlayArgs& args, const Common& common, std::ostream& out, std::ostream& err);

// A file id as typed: decimal, or hexadecimal with "0x".
std::optional<uint32_t> ParseFileId(std::string_view text);

}  // namespace qv::player::cli
