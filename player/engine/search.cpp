/*
 * Forwards each member of Search to its Impl. The Impl holds the search session (form, condition
 * list, paging), the result store behind the rows and play lists, and the owning source.
 * Source::NewSearch builds that Impl from the source's own Impl and records the owner, which
 * source() then dereferences. Condition text is parsed, filled from the form's selection and
 * handed to the session. Items re-opens the row's play list from the store on every call.
 */
#include "player/engine/search.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "player/engine/engine_impl.h"
#include "player/playback/play_list.h"
#include "player/search/search_condition.h"

namespace qv::player::engine {
// This process and a running number, so that two searches of one program (two windows) never
// share files.
uint32_t NextHandle() {
  static std::atomic<uint32_t> next{0};
  // fetch_add is atomic, so two threads that start searches at once still draw different numbers.
  const uint32_t n = next.fetch_add(1);
  const auto pid = static_cast<uint32_t>(::getpid());
  // The first call returns the bare process id; later calls put the pid's low 20 bits above a
  // 12-bit counter, e.g. pid 0x12345 with n 3 gives 0x12345003.
  return n == 0 ? pid : ((pid & 0xFFFFFu) << 12) | (n & 0xFFFu);
}

std::unique_ptr<Search> Source::NewSearch(MessageFn showMessage, std::time_t now) const {
  auto impl = std::make_unique<Search::Impl>(*impl_, std::move(showMessage), now);
  // source() dereferences this pointer, so the Source has to stay alive as long as the search
  // does.
  impl->owner = this;
  return std::make_unique<Search>(std::move(impl));
}

Search::Search(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Search::~Search() = default;

const Source& Search::source() const { return *impl_->owner; }
SearchForm& Search::form() { return impl_->session.form(); }
bool Search::timeRangeEnabled() const { return impl_->session.timeRangeEnabled(); }

Result<void> Search::AddConditionText(std::string_view text) {
  auto condition = ParseConditionText(text);
  // A text that does not parse becomes error 2, carrying the parser's own message.
  if (!condition) return MakeError(2, condition.error().message);
  const SearchForm& f = impl_->session.form();
  // The dialog takes server and camera from the selection when the text leaves them open.
  if (condition->server == -1 && f.server >= 0) condition->server = static_cast<int16_t>(f.server);
  // A form camera below 1 leaves the condition's camera open, and a camera is filled only when a
  // server is selected.
  if (condition->camera == -1 && f.server >= 0 && f.camera >= 1) condition->camera = static_cast<int8_t>(f.camera);
  const std::size_t before = impl_->session.conditions().size();
  // The size is compared as well, so an add that reports success but leaves the count unchanged
  // still counts as refused; a list already holding conditionMax entries is reported full, any
  // other refusal as a duplicate.
  if (!AddCondition(*condition) || impl_->session.conditions().size() == before)
    return MakeError(1, before >= static_cast<std::size_t>(source().conditionMax()) ? kMsgConditionsFull
                                                                                      : kMsgDuplicateCondition);
  return {};
}

bool Search::AddCondition(SearchCondition condition) { return impl_->session.AddCondition(std::move(condition)); }
const std::vector<SearchCondition>& Search::conditions() const { return impl_->session.conditions(); }
void Search::ClearConditions() { impl_->session.ClearConditions(); }

SearchResult Search::Run(const SearchCallbacks& callbacks) { return impl_->session.Search(callbacks); }
SearchResult Search::NextPage(const SearchCallbacks& callbacks) { return impl_->session.NextPage(callbacks); }
std::optional<SearchResult> Search::PreviousPage(const SearchCallbacks& callbacks) {
  return impl_->session.PreviousPage(callbacks);
}
bool Search::nextEnabled() const { return impl_->session.nextEnabled(); }
int Search::page() const { return impl_->session.page(); }

std::vector<ResultRow> Search::Rows() const {
  const Source::Impl& s = impl_->source;
  const RowNames names = [this](int server, int camera) { return source().Names(server, camera); };
  // Only an image-provider source passes its remote offset, so row times are corrected only for a
  // recording server.
  return ResultRows(impl_->store, names, s.search.mode == kModeImageProvider ? &s.remoteOffset : nullptr);
}

bool Search::CheckRow(int server, int camera, bool checked, std::string* message) {
  return qv::player::CheckRow(impl_->store, server, camera, checked, message);
}

int Search::ItemCount(int server, int camera) const {
  const ResultPair* pair = impl_->store.Pair(server, camera);
  return pair ? pair->count : 0;
}

std::vector<PlayItem> Search::Items(int server, int camera, int first, int count) const {
  std::vector<PlayItem> items;
  CPlayList list;
  // A negative first, or a play list that cannot be created, gives an empty result.
  if (first < 0 || !list.Create(&impl_->store, server, camera)) return items;
  // The sum is taken in 64 bits so first + count cannot overflow int, and a negative count acts as
  // 0; with 100 items, first 95 and count 10, the end is 100.
  const auto end = static_cast<int>(std::min<int64_t>(ItemCount(server, camera), int64_t{first} + std::max(count, 0)));
  for (int i = first; i < end; ++i) {
    const auto item = list.Item(i);
    // An unreadable item ends the copy early, so the caller may get fewer items than the row
    // counts.
    if (!item) break;
    items.push_back(*item);
  }
  return items;
}

std::filesystem::path Search::playlistBase() const { return impl_->store.baseName(); }
std::filesystem::path Search::PlayListPath(int server, int camera) const {
  return impl_->store.PlayListPath(server, camera);
}

void Search::KeepPlayLists() { impl_->keepPlayLists = true; }

std::string CheckExportRange(int64_t start, int64_t end, int64_t rowFirst, int64_t rowLast) {
  return qv::player::CheckExportRange(start, end, rowFirst, rowLast);
}

}  // namespace qv::player::engine
