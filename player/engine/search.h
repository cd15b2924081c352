// A search over one source, as the search form runs it: the simple search (time range) or the
// condition list, pages with their history, the result rows with their check boxes, and the
// play-list files that play windows read.
//
// Threads: one thread at a time. Run, NextPage and PreviousPage block their caller (a screen
// runs them on its worker behind the progress dialog); the callbacks run on that thread, and
// `cancelled` is polled once per batch.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/index_entry.h"
#include "common/result.h"
#include "player/engine/engine.h"
#include "player/search/result_rows.h"
#include "player/search/search_session.h"

namespace qv::player::engine {

// The value types of the search, shared with the libraries below.
using qv::player::ResultRow;
using qv::player::SearchCallbacks;
using qv::player::SearchCondition;
using qv::player::SearchForm;
using qv::player::SearchOutcome;
using qv::player::SearchProgress;
using qv::player::SearchResult;
// The texts the search form shows itself.
using qv::player::kMsgConditionsFull;
using qv::player::kMsgConfirmCancel;

class PlayGroup;

class Search {
 public:
  ~Search();  // removes this search's play-list files, unless kept
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  const Source& source() const;
  SearchForm& form();
  // False for a single JPEG picture, which has no time range.
  bool timeRangeEnabled() const;

  // A condition in the player's text form ("[-1:-1][][08:30~18:00][M2][oD1]"); server and
  // camera left open (-1) are taken from the form's selection, as the condition dialog does.
  // Error 2 when the text does not parse, 1 when the list refuses it (full, or a duplicate),
  // with the message.
  Result<void> AddConditionText(std::string_view text);
  bool AddCondition(SearchCondition condition);
  const std::vector<SearchCondition>& conditions() const;
  void ClearConditions();

  // The first page, the next one, and the one before (nullopt: "List is too short").
  SearchResult Run(const SearchCallbacks& callbacks = {});
  SearchResult NextPage(const SearchCallbacks& callbacks = {});
  std::optional<SearchResult> PreviousPage(const SearchCallbacks& callbacks = {});
  bool nextEnabled() const;
  int page() const;

  // One row per server and camera with frames (times corrected for a recording server).
  std::vector<ResultRow> Rows() const;
  // Checks or unchecks a row; a tenth checked row is refused with "You can not select more
  // than 9 items" in `message`.
  bool CheckRow(int server, int camera, bool checked, std::string* message);
  // The items of a row's play list, in play order (file id, offset and times of each).
  int ItemCount(int server, int camera) const;
  // Up to `count` items from `first` on (fewer at the end of the list, none when unreadable).
  std::vector<PlayItem> Items(int server, int camera, int first, int count) const;
  // The play-list files: their common base (".SSC" is the summary) and one pair's file.
  std::filesystem::path playlistBase() const;
  std::filesystem::path PlayListPath(int server, int camera) const;
  // The play-list files stay when the search goes (for other programs to read).
  void KeepPlayLists();

  struct Impl;
  explicit Search(std::unique_ptr<Impl> impl);
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The export range check of a result row: "" when [start, end] lies within the row's first
// and last times, else the message that says what is wrong.
std::string CheckExportRange(int64_t start, int64_t end, int64_t rowFirst, int64_t rowLast);

}  // namespace qv::player::engine
