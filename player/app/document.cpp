/*
 * CVeVivaDoc owns the server entries in a map keyed by a growing counter. It also owns one
 * RvsContext, whose address each CRvsConf receives and which points back at the model table.
 * OnNewDocument parses the command line and loads the model table. Load registers the servers
 * stored in the configuration file. Store rebuilds a PlayerCfg through ToCfg and writes it, unless
 * the document came from a command line.
 */
#include "player/app/document.h"

#include <unistd.h>

#include "common/platform/qv_home.h"

namespace qv::player {

std::filesystem::path PlayerCfgPath(const std::filesystem::path& programFolder) {
  std::error_code ec;
  // The program folder is used only when it is non-empty, is a directory, and passes the W_OK
  // access check. A filesystem error from is_directory counts as not a directory.
  if (!programFolder.empty() && std::filesystem::is_directory(programFolder, ec) &&
      ::access(programFolder.c_str(), W_OK) == 0)
    return programFolder / kPlayerCfgFileName;
  return platform::QvHome() / kPlayerCfgFileName;
}

// cfgPath_ is computed from the member programFolder_, not the moved-from parameter. This works
// because programFolder_ is declared, and so initialised, first.
CVeVivaDoc::CVeVivaDoc(std::filesystem::path programFolder)
    : programFolder_(std::move(programFolder)),
      cfgPath_(PlayerCfgPath(programFolder_)),
      context_(std::make_unique<RvsContext>()) {
  // The context keeps the address of models_. Later move-assignments into models_ keep that
  // address valid.
  context_->models = &models_;
}

Result<void> CVeVivaDoc::OnNewDocument(std::string_view commandLine) {
  request_.Clear();
  // The request is cleared first so nothing from an earlier request survives. A parse result of 0
  // marks the document as command-line started.
  fromCommandLine_ = ParseCommandLine(commandLine, request_) == 0;
  auto models = LoadModelTable(ModelTablePath(programFolder_));
  // A failed model table returns before the local source or any remote server is set up.
  if (!models) return MakeError(-1, kModelTableLoadError);
  models_ = std::move(*models);
  localSource_ = std::string(kLocalSourceName);
  if (request_.mode == kModeRemote) {
    const RemoteServerRequest& r = request_.remote;
    // `r` refers into request_, and its fields are copied into the new entry before serverIndex is
    // overwritten. The relay id is left empty.
    request_.remote.serverIndex = RegisterServer({kServerDirect, r.name, r.address, r.port, r.user, r.password, ""});
  }
  return {};
}

int CVeVivaDoc::RegisterServer(const StoredServer& s) {
  auto entry = std::make_unique<CRvsConf>(context_.get());
  entry->kind = s.kind;
  entry->name = s.name;
  entry->address = s.address;
  entry->port = s.port;
  entry->user = s.user;
  entry->password = s.password;
  entry->relayId = s.relayId;
  // nextIndex_ only grows, so a removed server's index is never handed out again.
  const int index = nextIndex_++;
  servers_[index] = std::move(entry);
  return index;
}

CRvsConf* CVeVivaDoc::Server(int index) {
  const auto it = servers_.find(index);
  return it == servers_.end() ? nullptr : it->second.get();
}

bool CVeVivaDoc::RemoveServer(int index) { return servers_.erase(index) > 0; }

void CVeVivaDoc::Load() {
  const PlayerCfg cfg = LoadPlayerCfg(cfgPath_);
  // Stored servers are appended to any already registered and get new indices from the counter.
  for (const StoredServer& s : cfg.servers) RegisterServer(s);
  optionBits_ = cfg.optionBits;
  // The relay host is taken only for a non-old layout with a non-empty value; otherwise the
  // current host stays.
  if (cfg.layout != cfg_layout::kOld && !cfg.relayHost.empty()) context_->relayHost = cfg.relayHost;
}

PlayerCfg CVeVivaDoc::ToCfg() const {
  PlayerCfg cfg;
  cfg.optionBits = optionBits_;
  // The map iterates in ascending index order, so servers are saved in registration order. The
  // indices themselves are not written.
  for (const auto& [index, e] : servers_)
    cfg.servers.push_back({e->kind, e->name, e->address, e->port, e->user, e->password, e->relayId});
  cfg.relayHost = context_->relayHost;
  cfg.extra = extra_;
  return cfg;
}

Result<void> CVeVivaDoc::Store() const {
  // A command-line start reports success without writing anything.
  if (fromCommandLine_) return {};
  return SavePlayerCfg(cfgPath_, ToCfg());
}

}  // namespace qv::player
