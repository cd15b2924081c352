// What the search form does, without the form: the simple search or the condition list, the
// page maximum with its continuation points (a history of at most 11), Next page and Previous
// page, and the rules for adding a condition. Each page runs RunSearch on the calling thread.
//
// Used by one thread (the user interface, or player-cli).
#pragma once

#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "player/search/search_run.h"

namespace qv::player {

// Shows a message box text to the user (the same type as the readers' one).
using MessageFn = std::function<void(std::string_view text)>;

inline constexpr int kHistoryMax = 11;
inline constexpr int kDefaultConditionMax = 6;
inline constexpr int kPageMaxManaged = 300000;
inline constexpr int kPageMaxProvider = 1000;

inline constexpr const char* kMsgListTooShort = "List is too short";
inline constexpr const char* kMsgNoResult = "There is no result";
inline constexpr const char* kMsgConditionsFull = "Search conditions is already full. Unable to add more conditions.";
inline constexpr const char* kMsgDuplicateCondition = "Duplicate search condition";

struct SearchForm {
  bool useTimeRange = false;
  std::time_t start = 0;
  std::time_t end = 0;
  bool limit = true;  // the page maximum applies
  int pageMax = kPageMaxManaged;
  int server = -1;    // the selection: -1 none
  int camera = -1;    // a single selected camera, else -1
};

class SearchSession {
 public:
  // `source` and `store` must outlive the session; `showMessage` gets the form's messages.
  // The form opens on the last 24 hours before `now` (time range not used), or for a single
  // recording on the times of its first and last index entry; a single JPEG picture has no
  // time range (timeRangeEnabled false).
  SearchSession(SearchSource source, ResultStore& store, MessageFn showMessage, std::time_t now = std::time(nullptr));
  bool timeRangeEnabled() const { return timeRangeEnabled_; }

  SearchForm& form() { return form_; }
  const std::vector<SearchCondition>& conditions() const { return conditions_; }
  // The most conditions the list takes: 6, or the recording server's largest channel number.
  void SetConditionMax(int max) { conditionMax_ = max; }

  // Appends `c` unless the list is full or holds an equal condition (messages above). Its
  // text is set to the player's text form. true when added.
  bool AddCondition(SearchCondition c);
  void ClearConditions() { conditions_.clear(); }

  // The first page (history cleared). The result of the page.
  SearchResult Search(const SearchCallbacks& callbacks);
  // The page after the newest continuation point.
  SearchResult NextPage(const SearchCallbacks& callbacks);
  // The page before; nullopt ("List is too short") from the first page.
  std::optional<SearchResult> PreviousPage(const SearchCallbacks& callbacks);

  bool nextEnabled() const { return nextEnabled_; }
  int historySize() const { return static_cast<int>(history_.size()); }
  int page() const { return page_; }

 private:
  std::vector<SearchCondition> PageConditions() const;
  SearchResult RunPage(const std::optional<PlayItem>& from, const SearchCallbacks& callbacks);

  SearchSource source_;
  ResultStore& store_;
  MessageFn showMessage_;
  SearchForm form_;
  std::vector<SearchCondition> conditions_;
  int conditionMax_ = kDefaultConditionMax;
  std::deque<PlayItem> history_;
  bool nextEnabled_ = false;
  int page_ = 0;
  bool timeRangeEnabled_ = true;
};

}  // namespace qv::player
