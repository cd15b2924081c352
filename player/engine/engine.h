// The player's engine as its faces see it: `player-cli`, `player` (the Qt windows) and the
// tests reach the readers, the search, the play windows and the recording-server client only
// through these headers (engine.h, search.h, play.h).
//
// An Engine holds what the whole program shares (the model table, the stored-to-native path
// mapping, the play-list folder). It opens a Source from any of the forms a user names one by:
//
//   nip://[user:password@]host:port       a recording server (directly or through the relay)
//   .../SavedList.bin, .../rvs_idx_list.cfg  the catalogue of a managed store
//   .../rvs_qv.cfg                         the configuration of a folder exported from a server
//   .../REC_0001.idx or .fjp               a single recording (the control's recordings)
//   a folder                               holding one of the files above
//
// Threads: Engine and Source are used by one thread at a time; their blocking calls (Open,
// FetchRecord, Search::Run) run on the caller's thread, which a screen keeps off its
// user-interface thread. No engine thread ever calls into a face: play windows hand their
// news over through a queue (play.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace qv::player {
struct ModelTable;
}

namespace qv::player::engine {

class Search;

// Stored paths (drive-letter or native) to native ones.
using NativePathFn = std::function<Result<std::filesystem::path>(std::string_view stored)>;
// A message box text for the user (the player's fixed texts).
using MessageFn = std::function<void(std::string_view text)>;

enum class SourceKind { Remote, Catalogue, FolderConfig, Recording, Unknown };

// The kind of source `text` names, by its form alone (a folder is looked into).
SourceKind ClassifySource(std::string_view text);
// What to tell a user whose source has none of the forms above.
std::string UnknownSourceMessage(std::string_view text);

// A recording server's address and login.
struct NipUrl {
  std::string user;
  std::string password;
  std::string host;
  int port = 0;
};

struct SourceSpec {
  std::string text;        // as the user typed it
  std::string relayHost;   // remote: find the server through this relay (HOST or HOST:PORT)
  std::string relayId;     // remote: the server's device id at the relay
  bool configure = true;   // remote: also fetch the configuration (sites and cameras)
  // A recording server as stored (its login may hold ':' or '@'): `text` is then only shown.
  std::optional<NipUrl> server;
};

struct CameraInfo {
  int number = 0;  // 1..6 (1..16 on a large server)
  std::string name;
};

struct SiteInfo {
  int siteId = 0;          // the server index of recordings and play lists
  std::string name;
  uint16_t model = 0;
  std::string modelName;   // from the model table, "unknown model" when not listed
  std::string address;     // the video server's address where the source tells it
  std::vector<CameraInfo> cameras;
};

struct CatalogueFile {
  uint32_t fileId = 0;
  std::string dataPath;    // stored form of the data file
};

class Source {
 public:
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  SourceKind kind() const;
  // 1 image provider (remote), 2 managed store (catalogue, exported folder), 3 single recording.
  int mode() const;
  const std::string& text() const;

  // Remote: the server's address, port and protocol version ("3.0"); empty otherwise.
  std::string address() const;
  int port() const;
  std::string version() const;
  // The most search conditions the source takes (6, or 16 for a large recording server).
  int conditionMax() const;

  // The video servers and cameras the source knows (remote: its configuration; an exported
  // folder: its rvs_qv.cfg); empty for a bare catalogue or recording.
  std::vector<SiteInfo> Sites() const;
  // Names of a server and camera where the source knows them ("" otherwise).
  std::pair<std::string, std::string> Names(int server, int camera) const;
  // A managed store's catalogue (stored form) and its files; empty for other kinds.
  std::string cataloguePath() const;
  std::vector<CatalogueFile> CatalogueFiles() const;

  // One stored record (a JPEG frame record, or an event record with `event`), blocking.
  // Fails with the player's message ("Image Not Found", "Can not connect ...").
  Result<std::vector<uint8_t>> FetchRecord(uint32_t fileId, int32_t offset, bool event) const;

  // A search over this source; its play lists go to the engine's play-list folder under a
  // name of this process. `showMessage` gets the form's messages. The source must outlive it.
  std::unique_ptr<Search> NewSearch(MessageFn showMessage = {}, std::time_t now = std::time(nullptr)) const;

  struct Impl;
  explicit Source(std::unique_ptr<Impl> impl);
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

struct EngineOptions {
  std::string modelTable;                // path; "" for qv_model.txt next to the program
  NativePathFn native;                   // empty: the drive map of $QV_HOME, opened on first need
  std::filesystem::path playlists;       // empty: $QV_HOME/playlists
};

class Engine {
 public:
  // Loads the model table. Fails with the start-up message when it cannot be read.
  static Result<std::unique_ptr<Engine>> Create(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const ModelTable& models() const;
  const NativePathFn& native() const;
  const std::filesystem::path& playlists() const;
  // The model name of a device code, "unknown model" when the table does not list it.
  std::string ModelName(uint16_t code) const;

  // Checks and opens a source (blocking: a remote server is logged in to and configured).
  // Error 2 for a text of no known form (or an address that does not parse), 1 for a source
  // that cannot be used, 3 for a refused login ("Access Error: Unauthorized"), with the
  // message to show. The engine must outlive the source.
  Result<std::unique_ptr<Source>> Open(const SourceSpec& spec) const;

  struct State;  // the engine's own
  const State& state() const { return *state_; }

 private:
  Engine();
  std::unique_ptr<State> state_;
};

// "MM-DD HH:MM[:SS]" (this year) or "YYYY-MM-DD HH:MM[:SS]" in local time; nullopt otherwise.
std::optional<std::time_t> ParseUserTime(std::string_view text);
// "%04d/%02d/%02d %02d:%02d:%02d" of a local calendar time, "" for 0 or below.
std::string TimeText(int64_t time);
// nip://[user:password@]host:port; host and port may be left out when the relay finds the
// server. Error 2 with the message when it does not parse.
Result<NipUrl> ParseNipUrl(std::string_view url, bool hostOptional);
// A file id as typed: decimal, or hexadecimal with "0x".
std::optional<uint32_t> ParseFileId(std::string_view text);

}  // namespace qv::player::engine
