// The index scan of a managed store, batch by batch: the recording files of the catalogue in
// catalogue order, each one's index (".idx", path rule of the store) read entry by entry and
// matched against the condition list. A file whose time span cannot hold a match is skipped
// after reading its first and last entry.
//
// A store that a recorder changes while it is scanned gives a consistent result: a file that
// is gone is skipped, entries appended after the file was opened are left for a later search,
// and a partial entry at the end of a file is not read.
//
// One object per search run, used by the search worker alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/index_entry.h"
#include "common/platform/unique_fd.h"
#include "player/app/path_map.h"
#include "player/search/condition_matcher.h"

namespace qv::player {

inline constexpr int kManagedBatchSize = 1000;

struct IndexScanStats {
  int64_t entries = 0;       // entries read and matched
  int filesScanned = 0;
  int filesSkipped = 0;      // by the time rule
  int filesMissing = 0;      // could not be opened (deleted or unreadable)
};

class IndexScan {
 public:
  // `ids` are the catalogue's file ids; `cataloguePath` (stored form) gives the path rule.
  // `pageMax` <= 0 means no page maximum. `from` is the continuation point, if any.
  IndexScan(std::vector<uint32_t> ids, std::string cataloguePath, NativePathFn native,
            std::vector<SearchCondition> conditions, int pageMax, std::optional<PlayItem> from);

  // Appends the next batch (at most `batchSize` matches) to `out` and returns its count:
  // 0 when the store is exhausted or the page maximum was reached before. `cancelled` is
  // asked every few thousand entries; when it says yes the batch ends early.
  int NextBatch(std::vector<PlayItem>& out, int batchSize, const std::function<bool()>& cancelled = {});

  const IndexScanStats& stats() const { return stats_; }

 private:
  // Opens file `fileIndex_` and decides whether to scan it; false when it is skipped.
  bool OpenCurrent();
  bool WorthScanning(const uint8_t* first, const uint8_t* last);
  // Byte offset just after the entry equal to the continuation point (0 when none is).
  int64_t ResumeOffset();
  // Refills the read buffer from the open file; false at its end.
  bool Refill();

  std::vector<uint32_t> ids_;
  std::string catalogue_;
  NativePathFn native_;
  ConditionMatcher matcher_;
  std::vector<std::pair<int64_t, int64_t>> spans_;  // absolute spans of the timed conditions
  bool anyRecurring_ = false;                       // a timed condition without a span
  int pageMax_;
  std::optional<PlayItem> from_;
  int hits_ = 0;

  std::size_t fileIndex_ = 0;
  bool fileOpen_ = false;
  platform::UniqueFd fd_;
  int64_t fileEnd_ = 0;     // whole entries at opening
  int64_t readAt_ = 0;      // next file offset to read
  std::vector<uint8_t> buffer_;
  std::size_t bufPos_ = 0, bufLen_ = 0;
  IndexScanStats stats_;
};

}  // namespace qv::player
