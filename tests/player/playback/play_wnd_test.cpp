// The playback engine with a headless view on recordings written in the control's format:
// speeds and skips, end of list, stop, jump to first, seek, closing while playing, events to
// the event log, missing frames, clip saving, a remote source through qvsim nip, and the event
// pool. Pacing is checked through its arithmetic; measured spacing belongs to bench/playback.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <utility>

#include "common/byte_order.h"
#include "player/playback/dir_file.h"
#include "player/playback/headless_view.h"
#include "player/search/search_run.h"
#include "player/test_recordings.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWait = 20s;  // only a hung engine gets near it

class PlayWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    root_ = testing::FreshFolder("play");
    store_ = std::make_unique<ResultStore>(root_ / "pl", 7);
    pool_ = SbPool::Create(kEventPoolBlockSize, kEventPoolBlocks);
    log_ = std::make_unique<HeadlessEventLog>(*pool_);
  }
  // A recording of `frames` frames of camera 1, 40 ms apart (or `gapMs`), with an event record
  // after every tenth frame when `events`, and one right after the first frame when
  // `eventSecond` (a play list starts with a frame).
  void Record(int frames, int gapMs = 40, bool events = false, bool eventSecond = false) {
    testing::RecordingWriter w(root_ / "rec", 0);
    for (int i = 0; i < frames; ++i) {
      testing::FrameSpec spec;
      const int64_t ms = int64_t{i} * gapMs;
      spec.time = {2024, 5, 6, 7, static_cast<uint8_t>(ms / 60000 % 60), static_cast<uint8_t>(ms / 1000 % 60),
                   static_cast<uint8_t>(ms / 10 % 100)};
      spec.writeTime = static_cast<uint32_t>(1714979280 + ms / 1000);
      spec.shade = static_cast<uint8_t>(i * 2);
      w.Append(spec);
      if ((events && i % 10 == 9) || (eventSecond && i == 0)) AppendEventEntry(w, spec.writeTime, static_cast<uint8_t>(i));
    }
    dataPath_ = w.DataPath();
    const auto r = RunSearch({kModeSingleRecording, nullptr, dataPath_.string()}, {ClearedCondition()}, 0, std::nullopt,
                             *store_, {});
    ASSERT_EQ(r.outcome, SearchOutcome::Finished);
    list_ = std::make_unique<CPlayList>();
    list_->Create(store_.get(), 0, 1);
  }
  // An event record with the payload {1, 2, 3, tag} and its index entry (media type 1).
  static void AppendEventEntry(testing::RecordingWriter& w, uint32_t writeTime, uint8_t tag) {
    const uint32_t at = testing::AppendEvent(w.DataPath().replace_extension(), {1, 2, 3, tag});
    IndexEntry e;
    e.camera = static_cast<uint16_t>(1 | (kMediaEvent << 8));
    e.writeTime = writeTime;
    // An event entry's offset is its record in the ".fle" file.
    auto bytes = EncodeIndexEntry(e);
    StoreU32LE(bytes.data() + 16, at);
    std::ofstream(w.IndexPath(), std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(bytes.data()), 20);
  }
  std::unique_ptr<CPlayWnd> Window(PlaySource source = {}) {
    if (source.path.empty()) source = {kModeSingleRecording, dataPath_.string()};
    auto wnd = std::make_unique<CPlayWnd>(view_, *list_, &models_, source, log_.get(), pool_.get());
    wnd->ListReady();
    return wnd;
  }
  bool Until(CPlayWnd& wnd, const std::function<bool()>& done) { return view_.RunNotes(wnd, done, kWait); }
  std::vector<int> Positions() const {
    std::vector<int> out;
    for (const ShownFrame& f : view_.frames()) out.push_back(f.position);
    return out;
  }

  fs::path root_;
  fs::path dataPath_;
  ModelTable models_;
  std::unique_ptr<ResultStore> store_;
  std::unique_ptr<SbPool> pool_;
  std::unique_ptr<HeadlessEventLog> log_;
  std::unique_ptr<CPlayList> list_;
  HeadlessPlayView view_;
};

TEST_F(PlayWndTest, UnpacedSpeedsVisitEveryItemOrSkipAndEndOnTheLast) {
  Record(100);
  auto wnd = Window();
  EXPECT_EQ(wnd->state(), kStateReady);
  EXPECT_EQ(wnd->SpeedText(), "x  1");
  wnd->SetSpeed(12);
  wnd->PlayForward();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  // Repeats of the last item are the end-of-list cycle showing it once more.
  std::vector<int> visited = Positions();
  visited.erase(std::unique(visited.begin(), visited.end()), visited.end());
  EXPECT_EQ(visited, (std::vector<int>{15, 31, 47, 63, 79, 95, 99}));
  EXPECT_EQ(wnd->command(), kCmdEndOfList);
  EXPECT_TRUE(view_.frames().back().hasImage);  // the last frame stays on screen
  EXPECT_FALSE(wnd->CanPlayForward());
  EXPECT_TRUE(wnd->CanPlayBackward());

  view_.ClearFrames();
  wnd->SetSpeed(8);
  wnd->PlayBackward();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  visited = Positions();
  visited.erase(std::unique(visited.begin(), visited.end()), visited.end());
  ASSERT_EQ(visited.size(), 99u);
  EXPECT_EQ(visited.front(), 98);
  EXPECT_EQ(visited.back(), 0);
  EXPECT_EQ(wnd->SpeedText(), "x 10");
}

TEST_F(PlayWndTest, PacingArithmetic) {
  struct Case {
    int64_t spacing;
    double factor;
    int64_t elapsed, wait;
  } const cases[] = {{40, 0.5, 0, 80}, {40, 1.0, 0, 40}, {40, 0.5, 30, 50}, {5000, 1.0, 0, 2000},
                     {5000, 1.0, 500, 1500}, {10, 1.0, 30, 0}, {40, 8.0, 0, 5}, {100, 0.1, 0, 1000}};
  for (const Case& c : cases) EXPECT_EQ(PacingWait(c.spacing, c.factor, c.elapsed), c.wait) << c.spacing << "/" << c.factor;
  // The engine's speed table: the factors only the status pane shows for unpaced speeds.
  EXPECT_EQ(kSpeedSkips[12], 15);
  EXPECT_STREQ(kSpeedLabels[3], "original");
}

TEST_F(PlayWndTest, StopReturnsToReadyAndTheNextPlayStartsANewPump) {
  Record(30, 1000);  // a second apart: at speed 0.1 each wait is the 2000 ms cap
  auto wnd = Window();
  wnd->SetSpeed(0);
  EXPECT_EQ(wnd->SpeedText(), "x 0.1");
  wnd->PlayForward();
  ASSERT_TRUE(Until(*wnd, [&] { return !view_.frames().empty(); }));
  wnd->Stop();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->state() == kStateReady; }));
  EXPECT_EQ(list_->Position(), -1);
  EXPECT_FALSE(wnd->image().CurrentPresent());
  view_.ClearFrames();
  wnd->SetSpeed(8);
  wnd->PlayForward();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  EXPECT_EQ(view_.frames().front().position, 0);  // from the start again
}

TEST_F(PlayWndTest, JumpToFirstSeekAndSteps) {
  Record(50);
  auto wnd = Window();
  wnd->JumpToFirst();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  EXPECT_EQ(Positions(), std::vector<int>{0});
  EXPECT_EQ(wnd->command(), kCmdPause);

  wnd->Seek(30);  // shows the chosen item, then pauses
  ASSERT_TRUE(Until(*wnd, [&] { return !view_.frames().empty() && view_.frames().back().position == 30; }));
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended() && wnd->command() == kCmdPause; }));
  wnd->StepForward();
  ASSERT_TRUE(Until(*wnd, [&] { return view_.frames().back().position == 31; }));
  wnd->StepBackward();
  ASSERT_TRUE(Until(*wnd, [&] { return view_.frames().back().position == 30; }));
  EXPECT_TRUE(wnd->CanStepBackward());
  // Step backward at item 0 finishes at the start.
  wnd->Seek(0);
  ASSERT_TRUE(Until(*wnd, [&] { return view_.frames().back().position == 0 && wnd->PumpSuspended(); }));
  wnd->StepBackward();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->command() == kCmdEndOfList && wnd->PumpSuspended(); }));
  EXPECT_EQ(list_->Position(), 0);
}

TEST_F(PlayWndTest, EnabledCommandsFollowTheStateAndANewListGoesIdle) {
  Record(20, 1000);
  auto wnd = Window();
  struct Enabled {
    bool pause, forward, stop, backward, stepForward, stepBackward;
    bool operator==(const Enabled&) const = default;
  };
  const auto enabled = [&] {
    return Enabled{wnd->CanPause(), wnd->CanPlayForward(), wnd->CanStop(), wnd->CanPlayBackward(), wnd->CanStepForward(),
                   wnd->CanStepBackward()};
  };
  EXPECT_EQ(enabled(), (Enabled{false, true, false, false, false, false}));  // ready
  wnd->Seek(10);
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended() && !view_.frames().empty(); }));
  EXPECT_EQ(enabled(), (Enabled{false, true, true, true, true, true}));  // paused in the middle
  wnd->SetSpeed(0);
  wnd->PlayForward();
  EXPECT_EQ(enabled(), (Enabled{true, false, true, true, false, false}));  // playing forward
  // A print dialog pauses the window and lets it play on afterwards.
  int commandDuringAction = 0;
  wnd->RunPaused([&] { commandDuringAction = wnd->command(); });
  EXPECT_EQ(commandDuringAction, kCmdPause);
  EXPECT_EQ(wnd->state(), kStateForward);
  EXPECT_EQ(wnd->command(), kCmdPlayForward);
  // A new search result while playing: the pump ends and the window has nothing to play.
  wnd->NewList();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->state() == kStateIdle; }));
  EXPECT_EQ(list_->server(), -1);
  EXPECT_EQ(wnd->SpeedText(), "");
  EXPECT_EQ(enabled(), (Enabled{false, false, false, false, false, false}));
  wnd->PlayForward();  // nothing to play in state 0
  EXPECT_EQ(wnd->state(), kStateIdle);
}

TEST_F(PlayWndTest, ClosingWhilePlayingEndsThePump) {
  Record(20, 5000);  // 5-second gaps: every wait is 2000 ms
  {
    auto wnd = Window();
    wnd->PlayForward();
    ASSERT_TRUE(Until(*wnd, [&] { return !view_.frames().empty(); }));
  }  // the destructor stops and joins the pump in the middle of a wait
  EXPECT_LT(view_.frames().size(), 20u);
  // A window closed while paused ends its pump too.
  auto wnd = Window();
  wnd->JumpToFirst();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  wnd.reset();
}

TEST_F(PlayWndTest, EventsGoToTheLogOnlyWhilePlayingForward) {
  Record(40, 40, true);
  auto wnd = Window();
  wnd->SetSpeed(8);
  wnd->PlayForward();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  const auto records = log_->records();
  ASSERT_EQ(records.size(), 4u);  // after frames 9, 19, 29, 39
  EXPECT_EQ(records[1].size(), 24u);
  EXPECT_EQ(records[1][23], 19);
  EXPECT_EQ(pool_->freeCount(), kEventPoolBlocks - 4);
  wnd->PlayBackward();
  EXPECT_TRUE(log_->records().empty());
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  EXPECT_TRUE(log_->records().empty());
  EXPECT_EQ(pool_->freeCount(), kEventPoolBlocks);  // every block came back
}

// The event log list hears "accept" before the pump may run: the user-interface thread may be
// held up right after giving the command, and the pump, already playing at full speed, meets
// the list's first event record meanwhile. Armed, this list makes that happen every time: told
// to accept once the command is given, it first lets the pump run to that event.
class LateAcceptingLog : public HeadlessEventLog {
 public:
  using HeadlessEventLog::HeadlessEventLog;
  void Arm(const CPlayWnd* wnd) { armed_ = wnd; }
  void SetAccepting(bool accepting) override {
    const CPlayWnd* wnd = std::exchange(armed_, nullptr);
    const int command = wnd && accepting ? wnd->command() : 0;
    if (command == kCmdPlayForward || command == kCmdStepForward) {
      std::unique_lock lock(handMutex_);
      handedCv_.wait_for(lock, kWait, [&] { return handed() > 0; });
    }
    HeadlessEventLog::SetAccepting(accepting);
  }
  void Hand(uint8_t* block, int length) override {
    HeadlessEventLog::Hand(block, length);
    std::lock_guard lock(handMutex_);
    handedCv_.notify_all();
  }

 private:
  const CPlayWnd* armed_ = nullptr;  // the owner's thread
  std::mutex handMutex_;
  std::condition_variable handedCv_;
};

TEST_F(PlayWndTest, TheFirstEventIsKeptAtTheFastestSpeed) {
  Record(5, 40, false, true);
  ASSERT_EQ(list_->Item(1)->mediaType, kMediaEvent);
  for (const bool step : {false, true}) {
    SCOPED_TRACE(step ? "step forward" : "play forward");
    LateAcceptingLog log(*pool_);
    auto wnd = std::make_unique<CPlayWnd>(view_, *list_, &models_, PlaySource{kModeSingleRecording, dataPath_.string()},
                                          &log, pool_.get());
    wnd->ListReady();
    wnd->SetSpeed(8);
    if (step) {
      // To the first frame, then a step back at item 0: the list stops accepting there.
      wnd->StepForward();
      ASSERT_TRUE(Until(*wnd, [&] { return list_->Position() == 0 && wnd->PumpSuspended(); }));
      wnd->StepBackward();
      ASSERT_TRUE(Until(*wnd, [&] { return wnd->command() == kCmdEndOfList && wnd->PumpSuspended(); }));
      log.Arm(wnd.get());
      wnd->StepForward();
    } else {
      log.Arm(wnd.get());
      wnd->PlayForward();
    }
    ASSERT_TRUE(Until(*wnd, [&] { return log.handed() > 0 && wnd->PumpSuspended(); }));
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].back(), 0);  // the event after frame 0
    wnd.reset();  // the pump goes before its list
  }
}

TEST_F(PlayWndTest, MissingFramesShowImageNotFoundAndPlayingGoesOn) {
  Record(10);
  // Damage the fifth record's total length: the reader says "no frame".
  std::fstream data(dataPath_, std::ios::binary | std::ios::in | std::ios::out);
  const auto item = list_->Item(4);
  ASSERT_TRUE(item);
  data.seekp(item->offset + 48);
  const char huge[4] = {0, 1, static_cast<char>(0x90), 1};  // 102401
  data.write(huge, 4);
  data.close();
  auto wnd = Window();
  wnd->SetSpeed(8);
  wnd->PlayForward();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  const auto frames = view_.frames();
  ASSERT_GE(frames.size(), 10u);
  EXPECT_FALSE(frames[4].present);
  EXPECT_EQ(frames[4].info, "");
  EXPECT_TRUE(frames[5].present);
  EXPECT_EQ(frames[5].info, "Lobby  Door  May 06,2024 07:08:00   ");
  EXPECT_TRUE(view_.messages().empty());
}

TEST_F(PlayWndTest, AnItemOfAnUndefinedMediaTypeIsSkippedWithItsMessage) {
  Record(3);
  // Append an entry of media type 2 after the frames, and search again.
  IndexEntry odd;
  odd.camera = static_cast<uint16_t>(1 | (2 << 8));
  odd.writeTime = 1714979300;
  const auto bytes = EncodeIndexEntry(odd);
  std::ofstream(fs::path(dataPath_).replace_extension(".idx"), std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(bytes.data()), 20);
  ASSERT_EQ(RunSearch({kModeSingleRecording, nullptr, dataPath_.string()}, {ClearedCondition()}, 0, std::nullopt, *store_, {}).hits, 4);
  auto wnd = Window();
  wnd->SetSpeed(8);
  wnd->PlayForward();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  EXPECT_EQ(view_.messages(), std::vector<std::string>{"Error from CDirFile::Seek()\n\nThis media type has not been defined."});
  EXPECT_EQ(view_.frames().back().position, 2);  // the last frame stays on screen
}

TEST_F(PlayWndTest, ClipSavingWritesAPlayableRecordingAndRefusesThePlayedIndex) {
  Record(12);
  auto wnd = Window();
  EXPECT_EQ(wnd->ToggleClip((root_ / "rec" / "rec_0000.IDX").string()), -1);
  EXPECT_EQ(view_.messages(), std::vector<std::string>{"You can not overwrite currently used idx file."});
  const fs::path clip = root_ / "clip.idx";
  ASSERT_EQ(wnd->ToggleClip(clip.string()), 0);
  wnd->SetSpeed(8);
  wnd->PlayForward();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  EXPECT_EQ(wnd->ToggleClip(""), 1);  // switched off
  const auto shown = view_.frames().size();
  ASSERT_EQ(fs::file_size(clip), 20 * shown);
  // The clip is a recording pair: its last entry fetches the last frame.
  std::ifstream idx(clip, std::ios::binary);
  std::vector<uint8_t> entries(fs::file_size(clip));
  idx.read(reinterpret_cast<char*>(entries.data()), static_cast<std::streamsize>(entries.size()));
  const PlayItem last = PlayItemFromIndex(entries.data() + entries.size() - 20, 0);
  CDirFile reader([](std::string_view) {});
  reader.Open(root_ / "clip.fjp");
  std::vector<uint8_t> buffer(kFrameBufferSize);
  const int n = FetchJpegRecord(reader, last, buffer);
  ASSERT_GT(n, 60);
  EXPECT_TRUE(FrameHeaderView(buffer.data()).HasSignature());
  EXPECT_EQ(last.time, list_->Item(11)->time);
}

// A clip file that cannot take more (here: a full device) is reported once and saving stops;
// the pair stays consistent: no record without its entry, no entry without its record.
TEST_F(PlayWndTest, AFailedClipWriteIsShownAndKeepsThePairConsistent) {
  struct Case {
    const char* full;  // the file of the pair that lands on a full device
    const char* other;
  } const cases[] = {{"clip.idx", "clip.fjp"}, {"clip.fjp", "clip.idx"}};
  Record(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full);
    const fs::path folder = root_ / c.full;
    fs::create_directories(folder);
    fs::create_symlink("/dev/full", folder / c.full);
    const std::size_t before = view_.messages().size();
    auto wnd = Window();
    ASSERT_EQ(wnd->ToggleClip((folder / "clip.idx").string()), 0);
    wnd->SetSpeed(8);
    wnd->PlayForward();
    ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
    EXPECT_FALSE(wnd->clipSaving());
    const auto messages = view_.messages();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_NE(messages.back().find("could not be written"), std::string::npos) << messages.back();
    EXPECT_EQ(fs::file_size(folder / c.other), 0u);
  }
}

TEST_F(PlayWndTest, RemoteSourceAndAReadError) {
  Record(0);
  testing::RecordingWriter w(root_ / "nip" / "0000df", 0);
  for (int i = 0; i < 5; ++i) {
    testing::FrameSpec spec;
    spec.writeTime += static_cast<uint32_t>(i);
    w.Append(spec);
  }
  auto nipStore = qvsim::NipStore::Load(root_ / "nip", nullptr);
  ASSERT_TRUE(nipStore);
  auto nip = qvsim::NipServer::Start(std::move(*nipStore), {});
  ASSERT_TRUE(nip);
  RvsContext context;
  CRvsConf conf(&context);
  conf.address = "127.0.0.1";
  conf.port = (*nip)->port();
  const auto r = RunSearch({kModeImageProvider, &conf, ""}, {ClearedCondition()}, 1000, std::nullopt, *store_, {});
  ASSERT_EQ(r.hits, 5);
  const PlaySource source{kModeImageProvider, "127.0.0.1:" + std::to_string((*nip)->port())};
  auto wnd = Window(source);
  wnd->SetSpeed(8);
  wnd->PlayForward();
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->PumpSuspended(); }));
  EXPECT_TRUE(view_.frames().back().hasImage);
  EXPECT_EQ(view_.frames().back().position, 4);
  // The server goes away: the pump shows the message and the window returns to ready.
  (*nip)->Stop();
  wnd->Seek(1);
  ASSERT_TRUE(Until(*wnd, [&] { return wnd->state() == kStateReady; }));
  EXPECT_EQ(wnd->command(), kCmdReadError);
  EXPECT_EQ(view_.messages().back(), "Unable to connect to Network Image Provider");
  // No server at all: the pump ends at its start.
  auto none = Window({kModeImageProvider, "127.0.0.1:1"});
  none->PlayForward();
  ASSERT_TRUE(Until(*none, [&] { return none->state() == kStateReady; }));
}

TEST(SbPoolTest, CreateTakeGiveBackAndDestroy) {
  struct Case {
    std::size_t size;
    int count;
    bool made;
  } const cases[] = {{3, 1, false}, {4, 1, true}, {0x200000, 1, true}, {0x200001, 1, false}, {56, 0, false},
                     {56, 200, true}, {56, 201, false}};
  for (const Case& c : cases) EXPECT_EQ(SbPool::Create(c.size, c.count) != nullptr, c.made) << c.size << "/" << c.count;
  EXPECT_EQ(SbPool::Create(5, 1)->blockSize(), 8u);
  auto pool = SbPool::Create(56, 2);
  uint8_t* a = pool->Take();
  uint8_t* b = pool->Take();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(pool->freeCount(), 0);
  EXPECT_TRUE(pool->AddRef(a));
  EXPECT_TRUE(pool->GiveBack(a));
  EXPECT_EQ(pool->freeCount(), 0);  // still held once
  EXPECT_TRUE(pool->GiveBack(a));
  EXPECT_EQ(pool->freeCount(), 1);
  EXPECT_FALSE(pool->GiveBack(a));  // already free
  uint8_t foreign[8];
  EXPECT_FALSE(pool->GiveBack(foreign));
  EXPECT_FALSE(pool->GiveBack(b + 1));
  EXPECT_EQ(pool->Take(), a);
  // A taker waiting on an empty pool is woken empty-handed by Destroy, or gives up.
  EXPECT_EQ(pool->Take([] { return true; }), nullptr);
  std::thread taker([&] { EXPECT_EQ(pool->Take(), nullptr); });
  while (pool->waiting() == 0) std::this_thread::sleep_for(1ms);
  pool->Destroy();
  taker.join();
}

}  // namespace
}  // namespace qv::player
