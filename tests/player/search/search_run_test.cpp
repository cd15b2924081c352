// Search runs on stores made in the recording formats: paging with continuation points, the
// three source modes (managed store, single recording, qvsim nip), file skipping, a store
// changed while it is searched, the result store's rules and the status texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/recording_names.h"
#include "player/search/catalogue.h"
#include "player/search/search_session.h"
#include "player/test_recordings.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;

// SetUp sets TZ to UTC, so each entry time is a fixed offset from this value and the status texts
// do not depend on the machine.
constexpr uint32_t kT0 = 1714989600;  // 2024-05-06 10:00:00 UTC

// The camera number goes in the low byte of camera and the media in the high byte. Motion goes in
// events[3] and the site in serverIndex. The offset is left for AppendEntries.
IndexEntry Entry(uint32_t time, uint16_t camera = 1, uint8_t motion = 0, uint8_t media = kMediaJpeg, uint16_t site = 0) {
  IndexEntry e;
  e.serverIndex = site;
  e.camera = static_cast<uint16_t>(camera | (media << 8));
  e.writeTime = time;
  e.events[3] = motion;
  return e;
}

void AppendEntries(const fs::path& idx, const std::vector<IndexEntry>& entries) {
  std::ofstream out(idx, std::ios::binary | std::ios::app);
  // The file is opened for appending first, so it always exists here. Offsets start at 10 times
  // its current size and grow by 1000 per entry: a new file gives 0, 1000, 2000. Entries appended
  // later therefore keep rising offsets.
  uint32_t offset = static_cast<uint32_t>(fs::exists(idx) ? fs::file_size(idx) : 0) * 10;
  for (IndexEntry e : entries) {
    e.offset = offset;
    offset += 1000;
    const auto b = EncodeIndexEntry(e);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
}

// An exported folder's catalogue with index files fi_0001 ... (one per element of `files`).
std::string MakeManagedStore(const fs::path& folder, const std::vector<std::vector<IndexEntry>>& files) {
  std::vector<uint32_t> ids;
  for (std::size_t i = 0; i < files.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "fi_%04d.idx", static_cast<int>(i + 1));
    AppendEntries(folder / name, files[i]);
    // Ids use the drive-C form, 2 << 24 | n, so fi_0001.idx becomes 0x02000001. The catalogue
    // lists the files in order beside them.
    ids.push_back(2u << 24 | static_cast<uint32_t>(i + 1));
  }
  const auto bytes = EncodeCatalogue(ids);
  std::ofstream(folder / kIndexListName, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
  return (folder / kIndexListName).string();
}

std::vector<PlayItem> ReadPlayList(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<PlayItem> items;
  uint8_t b[kPlayItemSize];
  while (in.read(reinterpret_cast<char*>(b), sizeof b)) items.push_back(DecodePlayItem(b));
  return items;
}

class SearchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    root_ = testing::FreshFolder("search");
    // Every test uses its own fresh folder, and the result store keeps its play lists under "pl".
    store_ = std::make_unique<ResultStore>(root_ / "pl", 1);
  }
  SearchCallbacks Recording() {
    return SearchCallbacks{[this](const SearchProgress& p) { statuses_.push_back(p.status); },
                           [this] { return cancelAt_ >= 0 && static_cast<int>(statuses_.size()) >= cancelAt_; }};
  }
  fs::path root_;
  std::unique_ptr<ResultStore> store_;
  std::vector<std::string> statuses_;
  std::vector<std::string> messages_;
  MessageFn record_ = [this](std::string_view m) { messages_.emplace_back(m); };
  int cancelAt_ = -1;
};

// 2500 matching frames of camera 1 in three files (1200, 1200, 100), with camera 2 frames
// between them that the camera filter leaves out.
std::vector<std::vector<IndexEntry>> ThreeFiles() {
  std::vector<std::vector<IndexEntry>> files(3);
  uint32_t t = kT0;
  for (int i = 0; i < 2500; ++i) {
    // Entries with i below 1200 go to the first file, below 2400 to the second, and the rest to
    // the third. A camera-2 entry takes the time of the next camera-1 entry, so the camera-1 times
    // run without gaps from kT0 to kT0 + 2499.
    auto& file = files[i < 1200 ? 0 : i < 2400 ? 1 : 2];
    file.push_back(Entry(t++, 1));
    if (i % 7 == 0) file.push_back(Entry(t, 2));
  }
  return files;
}

TEST_F(SearchRunTest, ManagedStorePagesWithContinuationPoints) {
  const std::string catalogue = MakeManagedStore(root_, ThreeFiles());
  SearchSession session({kModeManagedStore, nullptr, catalogue}, *store_, record_);
  // With a page size of 1000, the 2500 matches come in pages of 1000, 1000 and 500.
  session.form().pageMax = 1000;
  session.form().server = 0;
  session.form().camera = 1;
  std::vector<PlayItem> all;
  const int expected[] = {1000, 1000, 500};
  for (int page = 0; page < 3; ++page) {
    const SearchResult r = page == 0 ? session.Search(Recording()) : session.NextPage(Recording());
    ASSERT_EQ(r.outcome, SearchOutcome::Finished) << r.status;
    EXPECT_EQ(r.hits, expected[page]);
    EXPECT_EQ(session.nextEnabled(), page < 2);
    // Pair(0, 1) is the row for server 0 and camera 1. Its count is the count of the current page
    // only.
    EXPECT_EQ(store_->Pair(0, 1)->count, expected[page]);
    const auto items = ReadPlayList(store_->PlayListPath(0, 1));
    ASSERT_EQ(items.size(), static_cast<std::size_t>(expected[page]));
    EXPECT_EQ(items.front().carried12, 0);  // running numbers restart with each page
    all.insert(all.end(), items.begin(), items.end());
  }
  // The second page continued in the middle of fi_0001 with the entry after the point.
  ASSERT_EQ(all.size(), 2500u);
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i].time, static_cast<int32_t>(kT0 + i)) << i;
  // The first file holds 1200 frames, so entry 999 ends page one and entry 1000 starts page two
  // inside the same file. The continuation point therefore points into the middle of fi_0001.
  EXPECT_EQ(all[999].fileId, 2u << 24 | 1);
  EXPECT_EQ(all[1000].fileId, 2u << 24 | 1);
  EXPECT_EQ(statuses_.back(), "Search is Finished.");
  EXPECT_EQ(statuses_.front(), "Connecting to the Manager ...");
  EXPECT_NE(std::find(statuses_.begin(), statuses_.end(), "Searching .."), statuses_.end());

  // Previous page from the third page gives the second, from the second the first; from the
  // first the list is too short.
  auto back = session.PreviousPage(Recording());
  ASSERT_TRUE(back);
  EXPECT_EQ(ReadPlayList(store_->PlayListPath(0, 1)).front().time, static_cast<int32_t>(kT0 + 1000));
  back = session.PreviousPage(Recording());
  ASSERT_TRUE(back);
  EXPECT_EQ(ReadPlayList(store_->PlayListPath(0, 1)).front().time, static_cast<int32_t>(kT0));
  // Going back twice leaves one history entry. A third PreviousPage has nowhere to go and reports
  // "List is too short" through the message function.
  EXPECT_EQ(session.historySize(), 1);
  EXPECT_FALSE(session.PreviousPage(Recording()));
  EXPECT_EQ(messages_, std::vector<std::string>{"List is too short"});
}

// The play lists cannot be made (their folder went away): the search fails and says so, instead
// of finishing with rows that have no frames behind them.
TEST_F(SearchRunTest, APlayListThatCannotBeMadeFailsTheSearch) {
  const std::string catalogue = MakeManagedStore(root_, ThreeFiles());
  // The play-list folder is removed after the store was set up, so writing the first play list
  // fails.
  fs::remove_all(root_ / "pl");
  SearchSession session({kModeManagedStore, nullptr, catalogue}, *store_, record_);
  session.form().server = 0;
  session.form().camera = 1;
  const SearchResult r = session.Search(Recording());
  EXPECT_EQ(r.outcome, SearchOutcome::Failed);
  EXPECT_EQ(statuses_.back(), kMsgUnableToSearch);
}

TEST_F(SearchRunTest, HistoryKeepsElevenPointsAndAManagedSearchCancels) {
  const std::string catalogue = MakeManagedStore(root_, ThreeFiles());
  SearchSession session({kModeManagedStore, nullptr, catalogue}, *store_, record_);
  session.form().pageMax = 100;
  session.form().server = 0;
  session.form().camera = 1;
  session.Search({});
  for (int page = 2; page <= 15; ++page) {
    const SearchResult r = session.NextPage({});
    EXPECT_EQ(r.hits, 100);
    // After 15 pages of 100, the history still holds at most kHistoryMax + 1 points.
    EXPECT_LE(session.historySize(), kHistoryMax + 1);
    EXPECT_EQ(ReadPlayList(store_->PlayListPath(0, 1)).front().time, static_cast<int32_t>(kT0 + (page - 1) * 100));
  }
  const auto back = session.PreviousPage({});  // page 14 again
  ASSERT_TRUE(back);
  // Page 15 started at kT0 + 1400, so going back gives page 14, which starts at kT0 + 1300.
  EXPECT_EQ(ReadPlayList(store_->PlayListPath(0, 1)).front().time, static_cast<int32_t>(kT0 + 1300));

  cancelAt_ = 2;  // during the first batch
  // A page size of 0 with no limit makes one unpaged search. The cancel comes after the second
  // status, while the first batch is being read.
  session.form().pageMax = 0;
  session.form().limit = false;
  const SearchResult r = session.Search(Recording());
  EXPECT_EQ(r.outcome, SearchOutcome::Cancelled);
  EXPECT_EQ(statuses_.back(), "Search is canceled.");
}

TEST_F(SearchRunTest, FilesOutsideTheTimeRangeAreSkippedButDailyWindowsReadEveryFile) {
  // Three files of one day each, 07:00 to 19:00 every minute.
  std::vector<std::vector<IndexEntry>> files(3);
  for (int day = 0; day < 3; ++day)
    for (int m = 0; m <= 12 * 60; ++m) files[static_cast<std::size_t>(day)].push_back(Entry(kT0 - 3 * 3600 + day * 86400 + m * 60));
  const std::string catalogue = MakeManagedStore(root_, files);
  SearchSession session({kModeManagedStore, nullptr, catalogue}, *store_, record_);
  session.form().useTimeRange = true;
  // 11:00 to 11:09 inclusive on the second day gives 10 entries. The other two files lie wholly
  // outside the range and are skipped unread.
  session.form().start = kT0 + 86400 + 3600;  // the second day, 11:00 to 11:09
  session.form().end = kT0 + 86400 + 3600 + 9 * 60;
  SearchResult r = session.Search(Recording());
  EXPECT_EQ(r.hits, 10);
  EXPECT_EQ(r.scan.filesSkipped, 2);
  EXPECT_EQ(r.scan.filesScanned, 1);

  // 08:30 to 18:00 every day: neither the first (07:00) nor the last (19:00) entry of a file
  // is inside, yet most of each file is.
  auto daily = ParseConditionText("[-1:-1][][08:30~18:00][][]");
  ASSERT_TRUE(daily);
  ASSERT_TRUE(session.AddCondition(*daily));
  r = session.Search(Recording());
  // 08:30 to 18:00 inclusive is 570 minutes, or 571 entries per file (9 * 60 + 31), in all three
  // files. Since some entries of every file match, no file is skipped.
  EXPECT_EQ(r.hits, 3 * (9 * 60 + 31));
  EXPECT_EQ(r.scan.filesSkipped, 0);
}

TEST_F(SearchRunTest, AStoreChangedWhileSearchedGivesAConsistentResult) {
  const std::string catalogue = MakeManagedStore(root_, ThreeFiles());
  SearchSource source{kModeManagedStore, nullptr, catalogue};
  int progress = 0;
  SearchCallbacks changing{[&](const SearchProgress&) {
                             // The store is changed on the second progress call, which happens
                             // while the search is running.
                             if (++progress != 2) return;
                             // A recorder deletes the third file and appends half an entry and
                             // whole entries to the second.
                             fs::remove(root_ / "fi_0003.idx");
                             AppendEntries(root_ / "fi_0002.idx", {Entry(kT0 + 9000)});
                             std::ofstream(root_ / "fi_0002.idx", std::ios::binary | std::ios::app) << "half";
                           },
                           {}};
  SearchCondition camera1 = ClearedCondition();
  camera1.camera = 1;
  const SearchResult r = RunSearch(source, {camera1}, 0, std::nullopt, *store_, changing);
  EXPECT_EQ(r.outcome, SearchOutcome::Finished);
  // The result is 1200 + 1200 + 1 appended entry = 2401. The 4 trailing bytes "half" are not a
  // whole entry and add nothing.
  EXPECT_EQ(r.hits, 2401);  // files 1 and 2 with the appended entry; file 3 is gone
  EXPECT_EQ(r.scan.filesMissing, 1);

  // A catalogue that is gone cannot be searched.
  fs::remove(catalogue);
  const SearchResult gone = RunSearch(source, {camera1}, 0, std::nullopt, *store_, Recording());
  EXPECT_EQ(gone.outcome, SearchOutcome::Failed);
  EXPECT_EQ(gone.status, "Failed to Connect to the Manager.");
}

TEST_F(SearchRunTest, SingleRecordingEventOnlyPairsAndCancel) {
  testing::RecordingWriter w(root_ / "rec", 7);
  testing::FrameSpec frame;
  frame.camera = 1;
  const auto record = testing::MakeFrameRecord(frame);
  // The list holds an event for camera 2, an event for camera 1, a frame for camera 1, another
  // camera-1 event, and an event for camera 3. Then come 400 camera-1 frames with motion 1.
  std::vector<IndexEntry> entries = {Entry(kT0, 2, 0, kMediaEvent), Entry(kT0 + 1, 1, 0, kMediaEvent),
                                     Entry(kT0 + 2, 1), Entry(kT0 + 3, 1, 0, kMediaEvent), Entry(kT0 + 4, 3, 0, kMediaEvent)};
  for (int i = 0; i < 400; ++i) entries.push_back(Entry(kT0 + 10 + static_cast<uint32_t>(i), 1, 0x01));
  for (const IndexEntry& e : entries) w.Append(record, e);
  const SearchSource source{kModeSingleRecording, nullptr, w.DataPath().string()};
  const SearchResult r = RunSearch(source, {ClearedCondition()}, 0, std::nullopt, *store_, Recording());
  ASSERT_EQ(r.outcome, SearchOutcome::Finished) << r.status;
  EXPECT_EQ(r.hits, 405);  // every match counts as a hit...
  // The camera-1 event at kT0 + 1 comes before any frame of its camera and is not kept. The play
  // list starts with the frame at kT0 + 2.
  EXPECT_EQ(store_->Pair(0, 1)->count, 402);  // ...but only the frame, the event after it and the 400 frames are kept
  EXPECT_EQ(store_->Pair(0, 1)->firstTime, static_cast<int32_t>(kT0 + 2));
  EXPECT_EQ(store_->Pair(0, 1)->lastTime, static_cast<int32_t>(kT0 + 409));
  EXPECT_EQ(store_->Pair(0, 2)->count, 0);  // events only: no row hits, no file
  EXPECT_FALSE(fs::exists(store_->PlayListPath(0, 2)));
  EXPECT_EQ(store_->sourcePath(), w.DataPath().string());
  const auto items = ReadPlayList(store_->PlayListPath(0, 1));
  EXPECT_EQ(items[1].mediaType, kMediaEvent);
  EXPECT_EQ(items[0].fileId, 0u);
  // Records are written in the order of the entries, so the third play item, the first of the 400
  // frames, is the sixth record at 5 * record.size().
  EXPECT_EQ(items[2].offset, static_cast<int32_t>(5 * record.size()));  // record offset of the entry
  // "Searching ." gains a dot per 50 hits, shown every 200 entries: at entry 400, 400 hits.
  EXPECT_NE(std::find(statuses_.begin(), statuses_.end(), "Searching ." + std::string(8, '.')), statuses_.end());

  statuses_.clear();
  cancelAt_ = 2;
  const SearchResult cancelled = RunSearch(source, {ClearedCondition()}, 0, std::nullopt, *store_, Recording());
  EXPECT_EQ(cancelled.outcome, SearchOutcome::Cancelled);
  EXPECT_EQ(cancelled.status, "Search is canceled.");
  EXPECT_GT(cancelled.hits, 0);
  EXPECT_LT(cancelled.hits, 402);
  // The three events that are not kept (camera 2, the first camera-1 event, camera 3) come before
  // the cancel, so the row holds the hits minus 3.
  EXPECT_EQ(store_->Pair(0, 1)->count, cancelled.hits - 3);  // what was found stays playable

  // The form opens on the recording's first and last entry.
  SearchSession session(source, *store_, record_, 1000000);
  EXPECT_EQ(session.form().start, static_cast<std::time_t>(kT0));
  EXPECT_EQ(session.form().end, static_cast<std::time_t>(kT0 + 409));
  SearchSession other({kModeManagedStore, nullptr, "x"}, *store_, record_, 1000000);
  // When the source is not a single recording, the form starts one day before the time passed in
  // and the time range can be changed.
  EXPECT_EQ(other.form().start, 1000000 - 86400);
  EXPECT_TRUE(other.timeRangeEnabled());
  // A single recording given as a .JPG path has no time range.
  EXPECT_FALSE(SearchSession({kModeSingleRecording, nullptr, "/a/b.JPG"}, *store_, record_).timeRangeEnabled());

  const SearchResult missing = RunSearch({kModeSingleRecording, nullptr, (root_ / "none.fjp").string()},
                                         {ClearedCondition()}, 0, std::nullopt, *store_, {});
  EXPECT_EQ(missing.status, "Unable to search.");
}

TEST_F(SearchRunTest, ImageProviderPagesThroughQvsimNip) {
  testing::RecordingWriter w(root_ / "store" / "0000df", 0);
  testing::FrameSpec frame;
  frame.site = 4;
  const auto record = testing::MakeFrameRecord(frame);
  for (int i = 0; i < 2500; ++i) w.Append(record, Entry(kT0 + static_cast<uint32_t>(i), 1, 0, kMediaJpeg, 4));
  // The same store is searched twice, once with no fault and once with Count1024. Both runs must
  // give the same pages.
  for (const std::set<qvsim::NipFault>& faults : {std::set<qvsim::NipFault>{}, std::set<qvsim::NipFault>{qvsim::NipFault::Count1024}}) {
    auto nipStore = qvsim::NipStore::Load(root_ / "store", nullptr);
    ASSERT_TRUE(nipStore);
    qvsim::NipOptions options;
    options.faults = faults;
    auto nip = qvsim::NipServer::Start(std::move(*nipStore), options);
    ASSERT_TRUE(nip);
    RvsContext context;
    CRvsConf conf(&context);
    conf.address = "127.0.0.1";
    conf.port = (*nip)->port();
    SearchSession session({kModeImageProvider, &conf, ""}, *store_, record_);
    // Image-provider mode opens with a page size of 1000.
    EXPECT_EQ(session.form().pageMax, 1000);
    std::vector<int> hits;
    SearchResult r = session.Search(Recording());
    hits.push_back(r.hits);
    while (session.nextEnabled()) hits.push_back(session.NextPage(Recording()).hits);
    EXPECT_EQ(hits, (std::vector<int>{1000, 1000, 500}));
    // Frames are kept under their site, server 4. The last page starts at kT0 + 2000.
    EXPECT_EQ(ReadPlayList(store_->PlayListPath(4, 1)).front().time, static_cast<int32_t>(kT0 + 2000));
    EXPECT_EQ(statuses_.front(), "Connecting to the Network Image Provider ...");
  }
  RvsContext context;
  CRvsConf nobody(&context);
  nobody.address = "127.0.0.1";
  // Port 1 is used as a port that refuses the connection.
  nobody.port = 1;
  const SearchResult r = RunSearch({kModeImageProvider, &nobody, ""}, {ClearedCondition()}, 1000, std::nullopt, *store_, {});
  EXPECT_EQ(r.outcome, SearchOutcome::Failed);
  EXPECT_EQ(r.status, "Unable to connect to Network Image Provider");
}

TEST_F(SearchRunTest, ConditionListRules) {
  const std::string catalogue = MakeManagedStore(root_, {{Entry(kT0, 1)}});
  SearchSession session({kModeManagedStore, nullptr, catalogue}, *store_, record_);
  for (int camera = 1; camera <= 6; ++camera) {
    SearchCondition c = ClearedCondition();
    c.camera = static_cast<int8_t>(camera == 1 ? 2 : camera);
    // The case for camera 1 adds a camera-2 condition with media 0. It differs from the plain
    // camera-2 condition only in media, so all six are accepted.
    if (camera == 1) c.media = 0;
    EXPECT_TRUE(session.AddCondition(c)) << camera;
  }
  SearchCondition duplicate = ClearedCondition();
  duplicate.camera = 2;
  session.SetConditionMax(16);
  // An identical condition is refused even when there is room for it.
  EXPECT_FALSE(session.AddCondition(duplicate));
  session.SetConditionMax(6);
  // With the maximum lowered to the six conditions already held, adding one more is refused as
  // full.
  EXPECT_FALSE(session.AddCondition(ClearedCondition()));
  // Index 2 holds the camera-3 condition. Its description is its player text.
  EXPECT_EQ(session.conditions()[2].Description(), "[-1:3][][][][]");
  const SearchResult r = session.Search({});
  // The only entry is from camera 1, and no condition names camera 1, so the search reports "There
  // is no result".
  EXPECT_EQ(r.hits, 0);  // camera 1 is in none of them
  EXPECT_EQ(messages_, (std::vector<std::string>{"Duplicate search condition",
                                                 "Search conditions is already full. Unable to add more conditions.",
                                                 "There is no result"}));
}

}  // namespace
}  // namespace qv::player
