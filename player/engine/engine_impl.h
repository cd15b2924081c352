// The engine's own view of its objects, shared by its source files; faces never include it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "player/app/model_table.h"
#include "player/engine/engine.h"
#include "player/remote/rvs_conf.h"
#include "player/search/folder_config.h"
#include "player/search/search_run.h"
#include "player/search/search_session.h"
#include "player/engine/search.h"

namespace qv::player::engine {

struct Engine::State {
  ModelTable models;
  NativePathFn native;
  std::filesystem::path playlists;
};

struct Source::Impl {
  const Engine::State* engine = nullptr;
  SourceKind kind = SourceKind::Unknown;
  std::string text;
  SearchSource search;
  std::unique_ptr<RvsContext> context;   // remote only
  std::unique_ptr<CRvsConf> server;      // remote only; logged in (and configured)
  std::unique_ptr<FolderConfig> folder;  // rvs_qv.cfg only
  // Seconds the play-list times of a recording server are corrected by.
  int32_t remoteOffset = 0;
};

// The owner handle that names a search's play-list files.
uint32_t NextHandle();

struct Search::Impl {
  Impl(const Source::Impl& s, MessageFn show, std::time_t now)
      : source(s),
        store(s.engine->playlists, NextHandle()),
        session(s.search, store, std::move(show), now) {
    store.Clear();
    if (s.server) session.SetConditionMax(s.server->MaxChannel());
  }
  ~Impl() {
    if (!keepPlayLists) store.Clear();
  }

  const Source::Impl& source;
  const Source* owner = nullptr;
  ResultStore store;
  SearchSession session;
  bool keepPlayLists = false;
};


// A path typed on this machine in its stored form: drive-letter paths stay, native ones are
// made absolute.
std::string StoredForm(std::string_view path);

}  // namespace qv::player::engine
