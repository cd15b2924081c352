// `CVeVivaDoc`: the player's single document. It holds the model table, the recording servers
// (`CRvsConf`, by index from a counter starting at 0), the relay host, the option bits, the
// local source and the start request of the command line; it is stored in "player.cfg".
//
// Used from the user-interface thread; a server entry is handed to a login worker only while
// the interface waits for it (see CRvsConf).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "player/app/model_table.h"
#include "player/app/player_cfg.h"
#include "player/app/start_request.h"
#include "player/remote/rvs_conf.h"

namespace qv::player {

// String resource 5005: the name of the local recording source.
inline constexpr std::string_view kLocalSourceName = "Manager";

// Where "player.cfg" lives: next to the program when that folder can be written (as the
// player always kept it), else in $QV_HOME, since an installed program's folder is not the
// user's to write.
std::filesystem::path PlayerCfgPath(const std::filesystem::path& programFolder);

class CVeVivaDoc {
 public:
  // An empty document: no servers, the built-in relay host, a cleared start request.
  // `programFolder` holds "qv_model.txt" and (see PlayerCfgPath) "player.cfg".
  explicit CVeVivaDoc(std::filesystem::path programFolder);
  CVeVivaDoc(const CVeVivaDoc&) = delete;
  CVeVivaDoc& operator=(const CVeVivaDoc&) = delete;

  // The new-document step: parses `commandLine` (a usable one sets the started-from-a-command-
  // line flag), loads the model table (error -1 with kModelTableLoadError: no document),
  // registers the local source, and for mode 1 registers the command line's server (kind 1)
  // and writes its index into the request.
  Result<void> OnNewDocument(std::string_view commandLine);

  // Adds a server entry; returns its index. The entry lives until removed or the document ends.
  int RegisterServer(const StoredServer& server);
  CRvsConf* Server(int index);
  bool RemoveServer(int index);
  const std::map<int, std::unique_ptr<CRvsConf>>& servers() const { return servers_; }

  // Loads "player.cfg": each server is registered (kind as stored), the option bits and relay
  // host taken. A file that cannot be read leaves the document without servers.
  void Load();
  // Stores the document in the current layout, replacing the file whole; nothing is written
  // when the document was started from a command line (a one-off start must never replace
  // the saved server list). Error -1 with the system's text.
  Result<void> Store() const;
  PlayerCfg ToCfg() const;

  const StartRequest& GetStartRequest() const { return request_; }
  StartRequest& MutableStartRequest() { return request_; }
  void ClearStartRequest() { request_.Clear(); }
  bool startedFromCommandLine() const { return fromCommandLine_; }

  const std::string& relayHost() const { return context_->relayHost; }
  void SetRelayHost(std::string host) { context_->relayHost = std::move(host); }
  int32_t optionBits() const { return optionBits_; }
  void SetOptionBits(int32_t bits) { optionBits_ = bits; }
  const std::string& localSource() const { return localSource_; }

  const ModelTable& models() const { return models_; }
  RvsContext& context() { return *context_; }
  const std::filesystem::path& cfgPath() const { return cfgPath_; }

 private:
  std::filesystem::path programFolder_;
  std::filesystem::path cfgPath_;
  ModelTable models_;
  std::unique_ptr<RvsContext> context_;  // its address is shared by every entry
  std::map<int, std::unique_ptr<CRvsConf>> servers_;
  int nextIndex_ = 0;
  int32_t optionBits_ = 0;
  std::array<int32_t, 32> extra_{};
  std::string localSource_;
  StartRequest request_;
  bool fromCommandLine_ = false;
};

}  // namespace qv::player
