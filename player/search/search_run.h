// One search run: the work of the search worker for the three source modes (image provider,
// managed store, single recording), writing every match into the result store and reporting
// progress through callbacks. It runs on the calling thread; the user interface runs it on
// its worker thread behind the progress dialog, player-cli on its main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/index_entry.h"
#include "player/app/path_map.h"
#include "player/remote/rvs_conf.h"
#include "player/search/index_scan.h"
#include "player/search/result_store.h"
#include "player/search/search_condition.h"

namespace qv::player {

// Status texts of the progress dialog.
inline constexpr const char* kMsgConnectingProvider = "Connecting to the Network Image Provider ...";
inline constexpr const char* kMsgConnectingManager = "Connecting to the Manager ...";
inline constexpr const char* kMsgSearching = "Searching .";
inline constexpr const char* kMsgSearchFinished = "Search is Finished.";
inline constexpr const char* kMsgSearchCanceled = "Search is canceled.";
inline constexpr const char* kMsgUnableToSearch = "Unable to search.";
inline constexpr const char* kMsgManagerFailed = "Failed to Connect to the Manager.";
// What the progress dialog asks before it cancels a running search.
inline constexpr const char* kMsgConfirmCancel = "Search is not yet finised. Do you really want to cancel?";

enum class SearchOutcome { Finished, Failed, Cancelled };

struct SearchSource {
  int mode = kModeSingleRecording;
  // Mode 1: the server entry (logged in or not: a search opens its own connection).
  const CRvsConf* server = nullptr;
  // Mode 2: the catalogue path (stored form); mode 3: the recording's data or index path
  // (native).
  std::string path;
  NativePathFn native = NativePathAsIs;
};

struct SearchProgress {
  std::string status;  // the text of the dialog
  int dots = 0;        // batches so far (the dialog's message carries it)
  int hits = 0;
};

struct SearchCallbacks {
  std::function<void(const SearchProgress&)> progress;  // called on the running thread
  std::function<bool()> cancelled;                      // the cancel event, tested per batch
};

struct SearchResult {
  SearchOutcome outcome = SearchOutcome::Failed;
  int hits = 0;
  std::string status;                  // the last status text
  std::optional<PlayItem> last;        // the page's last item (its continuation point)
  IndexScanStats scan;                 // managed store only
};

// Runs one page of a search: `conditions` (at least one), `pageMax` <= 0 for no maximum,
// `from` the continuation point of the page. Clears and fills `store`.
SearchResult RunSearch(const SearchSource& source, const std::vector<SearchCondition>& conditions, int pageMax,
                       const std::optional<PlayItem>& from, ResultStore& store, const SearchCallbacks& callbacks);

// The index path of a single recording's data or index path (".fjp" or ".idx"), and the data
// path that the result store keeps.
std::string RecordingIndexPath(const std::string& path);
std::string RecordingDataPath(const std::string& path);

// The times of the first and the last whole entry of a recording's index (`path` names its
// data or index file, native); nullopt when it cannot be read or holds no entry.
std::optional<std::pair<int64_t, int64_t>> RecordingTimeSpan(const std::string& path);

}  // namespace qv::player
