// The player's document as its screens use it: the recording servers kept in "player.cfg"
// (added, edited and deleted through the server dialog), the relay host, the option bits of
// the event log and the captions, the local sources ("Manager" from the local recording
// manager's "QvCommon.bin", and the image databases imported from a folder configuration),
// and the one-shot start request of the command line.
//
// Threads: a Document is used by one thread (the user-interface thread). The jobs it hands
// out (OpenServerJob, OpenLocalJob) own copies of what they need and run on any thread.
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
#include "player/engine/engine.h"

namespace qv::player {
class CVeVivaDoc;
}

namespace qv::player::engine {

inline constexpr int kKindDirect = 1;  // a recording server at its address
inline constexpr int kKindRelay = 2;   // found through the QLNK relay by its device id

// The server dialog's device id before one is typed.
inline constexpr const char* kDefaultRelayIdText = "00ee00XXXXXX";
inline constexpr const char* kMsgConfirmDelete = "Do you really want to delete?";
inline constexpr const char* kMsgLocalUnavailable = "Unable to fetch the configuration from Manager.";
inline constexpr const char* kMsgImportNoName = "Name is empty";
inline constexpr const char* kMsgImportNoCfg = "Cfg file is not set yet";
inline constexpr const char* kMsgImportInvalid = "Cfg file is invalid";
// The file dialog's filter of the import dialog (entries "text|patterns|", ended by "|").
inline constexpr const char* kImportFilter =
    "RVS Image DB Config(rvs_qv.cfg)|rvs_qv.cfg|Image DB Config(*.nvc)|*.nvc||";
// Login attempts through the server dialog before "Access Error: Unauthorized" stays.
inline constexpr int kLoginAttempts = 3;

// One recording server entry ("Network Image Provider") as the server dialog edits it.
struct ServerEntry {
  int kind = kKindDirect;
  std::string name;
  std::string address;  // dotted
  int port = 0;
  std::string user;
  std::string password;
  std::string relayId;  // kind 2: the device id, 12 hexadecimal digits
  bool operator==(const ServerEntry&) const = default;
};

// The start request as the views consume it: which root (mode), which server below it, site,
// camera and the period. The command line gives no year: `start` is the latest such local
// time that is not ahead (this year or last), `end` the first such time after it; seconds 0.
struct StartSelection {
  int mode = -1;         // 1 "Network Sites", 2 "Local Sites", 3 a folder; -1 none
  int serverIndex = -1;  // mode 1: the document's index of the command line's server; mode 2: the local index
  int siteId = -1;
  int cameraId = -1;
  std::time_t start = 0;
  std::time_t end = 0;
  // Mode, site and camera are all given: the views still have something to do.
  bool pending() const { return mode != -1 && siteId != -1 && cameraId != -1; }
};

// An opened source with the video servers and cameras to show under it.
struct OpenedSource {
  std::unique_ptr<Source> source;
  std::vector<SiteInfo> sites;
};
// A blocking job that opens a source (the login and configuration of a recording server, or
// the reading of a local configuration). The error's message is the one to show; code 3 is a
// refused login.
using OpenJob = std::function<Result<OpenedSource>()>;

// Where the player keeps its window geometry and splitter positions: $QV_HOME/player-window.ini.
std::filesystem::path WindowSettingsPath();

// The title of a selection: "server", "server/site" or "server/site/camera" (empty parts end it).
std::string SelectionTitle(std::string_view server, std::string_view site, std::string_view camera);

class Document {
 public:
  // The new document: parses `commandLine` (a usable line makes the start request and keeps
  // the document from being stored), loads the model table and "player.cfg" of
  // `programFolder` (empty: the program's own folder; "player.cfg" goes to $QV_HOME when that
  // folder cannot be written; without one, every event log column is on). Error -1 with the
  // model table's message.
  static Result<std::unique_ptr<Document>> Create(std::string_view commandLine,
                                                  std::filesystem::path programFolder = {});
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Recording servers by index (a counter from 0; indexes are never reused).
  std::vector<std::pair<int, ServerEntry>> Servers() const;
  std::optional<ServerEntry> Server(int index) const;
  int AddServer(const ServerEntry& entry);
  bool UpdateServer(int index, const ServerEntry& entry);
  bool RemoveServer(int index);
  // The job that logs in to server `index` and fetches its configuration; it works on a copy
  // of the entry and the relay host. `engine` must outlive the job.
  OpenJob OpenServerJob(const Engine& engine, int index) const;

  const std::string& relayHost() const;
  void SetRelayHost(std::string host);
  // The event log's column bits (1 time, 2 server, 4 camera, 8 event), shared with captions.
  int32_t optionBits() const;
  void SetOptionBits(int32_t bits);

  // Stores "player.cfg" (through a temporary file); nothing is written for a document started
  // from a command line. Error -1 with the system's text.
  Result<void> Save() const;
  std::filesystem::path cfgPath() const;
  bool startedFromCommandLine() const;

  StartSelection startRequest() const;
  void ClearStartRequest();

  // Local sources: 0 is the local recording manager ("Manager"), then the imported image
  // databases in the order they were added.
  std::vector<std::string> LocalSourceNames() const;
  // Checks the import dialog's fields and adds the image database: its local index, or the
  // dialog's message ("Name is empty", "Cfg file is not set yet", "Cfg file is invalid").
  Result<int> ImportImageDb(const Engine& engine, std::string_view name, const std::filesystem::path& cfg);
  // The job that opens local source `index`: for "Manager" it reads "QvCommon.bin" (found
  // through the registry value "Config Path") for the sites and opens "SavedList.bin" beside
  // it; an image database opens its folder configuration. Fails with
  // "Unable to fetch the configuration from Manager.".
  OpenJob OpenLocalJob(const Engine& engine, int index) const;

 private:
  Document();
  std::unique_ptr<CVeVivaDoc> doc_;
  std::vector<std::pair<std::string, std::string>> imports_;  // name, configuration path
};

}  // namespace qv::player::engine
