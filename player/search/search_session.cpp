/*
 * Runs the search form's logic without widgets. The constructor seeds the form from the source.
 * AddCondition builds the condition list. Search, NextPage and PreviousPage each run one page
 * through RunPage, which calls RunSearch and records the page's last item in history_. That deque
 * links the pages: Search clears it, NextPage continues from its newest entry, and PreviousPage
 * drops two entries and continues from the one left on top.
 */
#include "player/search/search_session.h"

#include <algorithm>

#include "common/text_compare.h"

namespace qv::player {

SearchSession::SearchSession(SearchSource source, ResultStore& store, MessageFn showMessage, std::time_t now)
    : source_(std::move(source)), store_(store), showMessage_(std::move(showMessage)) {
  form_.pageMax = source_.mode == kModeImageProvider ? kPageMaxProvider : kPageMaxManaged;
  // The default range is 86400 seconds, that is, the 24 hours before now.
  form_.start = now - 86400;
  form_.end = now;
  if (source_.mode != kModeSingleRecording) return;
  const std::string& p = source_.path;
  // When there is no dot, find_last_of gives npos, which min clamps to the size, so the extension
  // is empty. For example "a.IDX" gives ".IDX" and "abc" gives "".
  const std::string_view ext = std::string_view(p).substr(std::min(p.size(), p.find_last_of('.')));
  if (EqualsNoCase(ext, ".jpg") || EqualsNoCase(ext, ".jpeg")) {
    timeRangeEnabled_ = false;
    return;
  }
  if (const auto span = RecordingTimeSpan(p)) {
    form_.start = static_cast<std::time_t>(span->first);
    form_.end = static_cast<std::time_t>(span->second);
  }
}

bool SearchSession::AddCondition(SearchCondition c) {
  if (static_cast<int>(conditions_.size()) >= conditionMax_) {
    if (showMessage_) showMessage_(kMsgConditionsFull);
    return false;
  }
  // The link is cleared before encoding, and each kept condition is compared with its link cleared
  // too, so two conditions differing only in link count as duplicates.
  c.link = 0;
  c.SetDescription(ConditionText(c));
  const ConditionBytes bytes = EncodeCondition(c);
  for (const SearchCondition& have : conditions_) {
    SearchCondition unlinked = have;
    unlinked.link = 0;
    if (EncodeCondition(unlinked) == bytes) {
      if (showMessage_) showMessage_(kMsgDuplicateCondition);
      return false;
    }
  }
  conditions_.push_back(std::move(c));
  return true;
}

std::vector<SearchCondition> SearchSession::PageConditions() const {
  if (!conditions_.empty()) return conditions_;
  // The simple search: the selection, and the time range when it is used.
  SearchCondition c = form_.useTimeRange ? RangeCondition(form_.start, form_.end) : ClearedCondition();
  // The camera is set only when a server is also selected.
  if (form_.server >= 0) c.server = static_cast<int16_t>(form_.server);
  if (form_.server >= 0 && form_.camera >= 1) c.camera = static_cast<int8_t>(form_.camera);
  c.SetDescription(ConditionText(c));
  return {c};
}

SearchResult SearchSession::RunPage(const std::optional<PlayItem>& from, const SearchCallbacks& callbacks) {
  // Without the limit box no maximum and no continuation point apply.
  const int pageMax = form_.limit ? form_.pageMax : 0;
  // Without the limit, the continuation point is also dropped, so the page starts from the
  // beginning. Next page is enabled only when a limited page came back full: with pageMax 1000,
  // 1000 hits enable it but 999 do not.
  SearchResult r = RunSearch(source_, PageConditions(), pageMax, form_.limit ? from : std::nullopt, store_, callbacks);
  // A single recording is searched whole: it has no further pages.
  nextEnabled_ = form_.limit && source_.mode != kModeSingleRecording && r.hits >= pageMax && r.hits > 0;
  // The page's last item is kept even for a short last page, so that Previous page from it
  // goes back one page and not to the first.
  if (form_.limit && r.last) history_.push_back(*r.last);
  // The no-result message is shown only for a finished search with a condition list, not for the
  // simple search.
  if (r.hits == 0 && !conditions_.empty() && r.outcome == SearchOutcome::Finished && showMessage_)
    showMessage_(kMsgNoResult);
  return r;
}

SearchResult SearchSession::Search(const SearchCallbacks& callbacks) {
  history_.clear();
  page_ = 1;
  return RunPage(std::nullopt, callbacks);
}

SearchResult SearchSession::NextPage(const SearchCallbacks& callbacks) {
  // With no continuation point yet, Next page is a fresh first search.
  if (history_.empty()) return Search(callbacks);
  while (static_cast<int>(history_.size()) > kHistoryMax) history_.pop_front();
  // Trimming above keeps at most kHistoryMax points, so Previous page cannot go back past the
  // oldest point kept.
  ++page_;
  const PlayItem from = history_.back();
  return RunPage(from, callbacks);
}

std::optional<SearchResult> SearchSession::PreviousPage(const SearchCallbacks& callbacks) {
  // Two points means the second page is shown, so going back is a fresh first search.
  if (history_.size() == 2) return Search(callbacks);
  if (history_.size() < 3) {
    if (showMessage_) showMessage_(kMsgListTooShort);
    return std::nullopt;
  }
  // For history [L1, L2, L3] on page 3, two pops leave L1. The page from L1 is page 2, and it
  // pushes its own last item again.
  history_.pop_back();
  history_.pop_back();
  const PlayItem from = history_.back();
  page_ = std::max(1, page_ - 1);
  return RunPage(from, callbacks);
}

}  // namespace qv::player
