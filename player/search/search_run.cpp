/*
 * Runs one search into a ResultStore from one of three sources and reports progress on the way.
 * RunSearch chains the conditions, brackets the run with BeginSearch and EndSearch, and dispatches
 * on the source mode. Remote streams play items from an image provider, Managed scans a catalogue
 * in batches with IndexScan, and Single reads a recording's index file entry by entry through
 * ConditionMatcher. The Run helper shared by all three counts hits, appends them to the store,
 * reports status with a growing row of dots and sets the outcome.
 */
#include "player/search/search_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/byte_order.h"
#include "common/platform/unique_fd.h"
#include "player/remote/search_reply.h"
#include "player/search/catalogue.h"

namespace qv::player {
namespace {

constexpr int kSingleProgressEntries = 200;
constexpr int kSingleHitsPerDot = 50;

std::string WithExtension(const std::string& path, const char* ext) {
  // An extension is replaced only when its dot comes after the last slash or backslash: a.b/rec
  // becomes a.b/rec.idx, while rec.fjp becomes rec.idx.
  const auto slash = path.find_last_of("/\\");
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

class Run {
 public:
  Run(ResultStore& store, const SearchCallbacks& cb, int pageMax) : store_(store), cb_(cb), pageMax_(pageMax) {}

  void Status(std::string text) {
    result.status = std::move(text);
    // Every status change is reported together with the current dots and hits.
    if (cb_.progress) cb_.progress(SearchProgress{result.status, dots_, result.hits});
  }
  void Searching() { Status(std::string(kMsgSearching) + std::string(static_cast<std::size_t>(dots_), '.')); }
  bool Cancelled() const { return cb_.cancelled && cb_.cancelled(); }
  SearchResult& End(SearchOutcome outcome, const char* text) {
    result.outcome = outcome;
    Status(text);
    return result;
  }
  // Appends a batch; false when a write failed.
  bool Take(std::span<const PlayItem> items) {
    if (items.empty()) return true;
    // last keeps the final item of the latest non-empty batch.
    result.last = items.back();
    result.hits += static_cast<int>(items.size());
    return store_.Append(items);
  }
  // A pageMax of 0 or below means no page limit. Otherwise Room is what is left of the page, for
  // example 500 - 480 hits = 20.
  int Room() const { return pageMax_ <= 0 ? INT32_MAX : pageMax_ - result.hits; }

  SearchResult result;
  int dots_ = 0;

 private:
  ResultStore& store_;
  const SearchCallbacks& cb_;
  int pageMax_;
};

SearchResult Remote(const SearchSource& src, const std::vector<ConditionBytes>& bytes, const std::optional<PlayItem>& from,
                    Run& run) {
  run.Status(kMsgConnectingProvider);
  if (!src.server) return run.End(SearchOutcome::Failed, kMsgCannotConnect);
  std::vector<uint8_t> flat;
  // The conditions are sent as one buffer of records placed back to back.
  for (const ConditionBytes& b : bytes) flat.insert(flat.end(), b.begin(), b.end());
  RvsSearch search;
  const int started = search.Search(*src.server, flat, kSearchLargestPerReply, from ? 0 : -1, from ? &*from : nullptr);
  if (started != 0)
    return run.End(SearchOutcome::Failed, started == rvs_result::kNoConnection ? kMsgCannotConnect : kMsgCannotSearch);
  std::vector<uint8_t> buffer(kSearchReplyBuffer);
  for (;;) {
    if (run.Cancelled()) {
      search.CancelSearch();
      return run.End(SearchOutcome::Cancelled, kMsgSearchCanceled);
    }
    run.Searching();
    const int count = search.ReadSearchReply(buffer);
    ++run.dots_;
    // An empty batch only advances the dots before the next read.
    if (count == kSearchCountEmptyBatch) continue;
    if (count == kSearchCountFinished) break;
    if (count < 0) return run.End(SearchOutcome::Failed, kMsgUnableToSearch);
    const std::vector<PlayItem> items = DecodeSearchItems(std::span(buffer).first(static_cast<std::size_t>(count) * kPlayItemSize), count);
    // Only the items that fit the page are kept: with a Room of 20 and 50 decoded items, 20 are
    // stored.
    const std::size_t take = std::min<std::size_t>(items.size(), static_cast<std::size_t>(run.Room()));
    if (!run.Take(std::span(items).first(take))) return run.End(SearchOutcome::Failed, kMsgUnableToSearch);
    // Once the page is full, the remote search is cancelled rather than ended, and the outcome is
    // still Finished.
    if (run.Room() <= 0) {
      search.CancelSearch();  // the page is full: the rest comes with the next page
      return run.End(SearchOutcome::Finished, kMsgSearchFinished);
    }
  }
  search.EndSearch();
  return run.End(SearchOutcome::Finished, kMsgSearchFinished);
}

SearchResult Managed(const SearchSource& src, const std::vector<SearchCondition>& conditions, int pageMax,
                     const std::optional<PlayItem>& from, Run& run, const SearchCallbacks& cb) {
  run.Status(kMsgConnectingManager);
  std::vector<uint32_t> ids = ReadCatalogue(src.path, src.native);
  // An empty catalogue fails the search before any scan starts.
  if (ids.empty()) return run.End(SearchOutcome::Failed, kMsgManagerFailed);
  IndexScan scan(std::move(ids), src.path, src.native, conditions, pageMax, from);
  std::vector<PlayItem> batch;
  batch.reserve(kManagedBatchSize);
  for (;;) {
    if (run.Cancelled()) {
      run.result.scan = scan.stats();
      return run.End(SearchOutcome::Cancelled, kMsgSearchCanceled);
    }
    run.Searching();
    batch.clear();
    const int count = scan.NextBatch(batch, kManagedBatchSize, cb.cancelled);
    ++run.dots_;
    if (count < 0) return run.End(SearchOutcome::Failed, kMsgUnableToSearch);
    if (!run.Take(batch)) return run.End(SearchOutcome::Failed, kMsgUnableToSearch);
    // A count of 0 ends the loop, after its batch, if any, has been stored.
    if (count == 0) break;
  }
  run.result.scan = scan.stats();
  return run.End(SearchOutcome::Finished, kMsgSearchFinished);
}

SearchResult Single(const SearchSource& src, const std::vector<SearchCondition>& conditions, Run& run) {
  run.Searching();
  const std::string index = RecordingIndexPath(src.path);
  auto native = src.native(index);
  platform::UniqueFd fd(native ? ::open(native->c_str(), O_RDONLY | O_CLOEXEC) : -1);
  if (!fd.valid()) return run.End(SearchOutcome::Failed, kMsgUnableToSearch);
  ConditionMatcher matcher(conditions);
  // The chunk holds a whole number of entries and is at most 64 KiB.
  std::vector<uint8_t> chunk(64 * 1024 / kIndexEntrySize * kIndexEntrySize);
  std::size_t have = 0;
  int64_t entries = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.data() + have, chunk.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return run.End(SearchOutcome::Failed, kMsgUnableToSearch);
    if (n == 0) break;  // a partial entry left at the end is not an entry
    have += static_cast<std::size_t>(n);
    // Only whole entries are matched, and a read that ends inside an entry leaves that tail for
    // the next read.
    const std::size_t whole = have / kIndexEntrySize * kIndexEntrySize;
    for (std::size_t p = 0; p < whole; p += kIndexEntrySize) {
      const uint8_t* e = chunk.data() + p;
      if (matcher.Matches(e)) {
        const PlayItem item = PlayItemFromIndex(e, 0);
        if (!run.Take(std::span(&item, 1))) return run.End(SearchOutcome::Failed, kMsgUnableToSearch);
        // A dot is added at every 50th hit, for example at hits 50, 100 and 150.
        if (run.result.hits % kSingleHitsPerDot == 0) ++run.dots_;
      }
      // The status is sent again every 200 entries, matched or not, and cancellation is checked
      // after each entry.
      if (++entries % kSingleProgressEntries == 0) run.Searching();
      if (run.Cancelled()) return run.End(SearchOutcome::Cancelled, kMsgSearchCanceled);
    }
    // The partial entry moves to the front of the chunk so that the next read completes it.
    std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(whole), chunk.begin() + static_cast<std::ptrdiff_t>(have), chunk.begin());
    have -= whole;
  }
  return run.End(SearchOutcome::Finished, kMsgSearchFinished);
}

}  // namespace

std::string RecordingIndexPath(const std::string& path) { return WithExtension(path, ".idx"); }

std::optional<std::pair<int64_t, int64_t>> RecordingTimeSpan(const std::string& path) {
  platform::UniqueFd fd(::open(RecordingIndexPath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  const off_t size = ::lseek(fd.get(), 0, SEEK_END);
  // The size is rounded down to whole entries, so a partial tail is ignored and the last whole
  // entry is read.
  const off_t whole = size / static_cast<off_t>(kIndexEntrySize) * static_cast<off_t>(kIndexEntrySize);
  uint8_t first[kIndexEntrySize], last[kIndexEntrySize];
  if (whole <= 0 || ::pread(fd.get(), first, sizeof first, 0) != static_cast<ssize_t>(sizeof first) ||
      ::pread(fd.get(), last, sizeof last, whole - static_cast<off_t>(kIndexEntrySize)) != static_cast<ssize_t>(sizeof last))
    return std::nullopt;
  // Each time is the signed 32-bit little-endian value at entry offset 4, widened to 64 bits.
  return std::pair<int64_t, int64_t>{static_cast<int32_t>(LoadU32LE(first + 4)), static_cast<int32_t>(LoadU32LE(last + 4))};
}
std::string RecordingDataPath(const std::string& path) { return WithExtension(path, ".fjp"); }

SearchResult RunSearch(const SearchSource& source, const std::vector<SearchCondition>& conditions, int pageMax,
                       const std::optional<PlayItem>& from, ResultStore& store, const SearchCallbacks& callbacks) {
  // The counts and open files of the earlier search are reset before any source writes.
  store.BeginSearch();
  Run run(store, callbacks, pageMax);
  std::vector<SearchCondition> list = conditions;
  // Every condition but the last gets link 1 and the last gets 0, so three conditions become 1, 1,
  // 0.
  for (std::size_t i = 0; i < list.size(); ++i) list[i].link = i + 1 < list.size() ? 1 : 0;
  SearchResult result;
  switch (source.mode) {
    case kModeImageProvider: {
      std::vector<ConditionBytes> bytes;
      for (const SearchCondition& c : list) bytes.push_back(EncodeCondition(c));
      result = Remote(source, bytes, from, run);
      break;
    }
    case kModeManagedStore: result = Managed(source, list, pageMax, from, run, callbacks); break;
    // Any mode other than 1 and 2, not only kModeSingleRecording, reads a single recording.
    default: result = Single(source, list, run); break;
  }
  // EndSearch runs on every outcome. A single recording stores its .fjp data path instead of the
  // given path.
  store.EndSearch(source.mode, source.mode == kModeSingleRecording ? RecordingDataPath(source.path) : source.path);
  return result;
}

}  // namespace qv::player
