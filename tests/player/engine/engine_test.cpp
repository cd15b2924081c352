// The engine as its faces use it: sources by form, a search, and play windows reporting
// through the queue.
#include "player/engine/engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <map>

#include "player/engine/play.h"
#include "player/engine/search.h"
#include "player/test_recordings.h"

namespace qv::player::engine {
namespace {

namespace fs = std::filesystem;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-engine-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // No model table is given here; the playlists folder lies under the temporary root_.
    auto created = Engine::Create({.modelTable = {}, .native = {}, .playlists = root_ / "pl"});
    ASSERT_TRUE(created) << created.error().message;
    engine_ = std::move(*created);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  std::unique_ptr<Engine> engine_;
};

TEST(EngineGrid, RowsAndColumnsByOpenWindows) {
  // Shapes are rows by columns: for example 5 or 6 open windows give 2 by 3, and 0 open still
  // gives a 1 by 1 grid.
  const std::map<int, std::pair<int, int>> table{{0, {1, 1}}, {1, {1, 1}}, {2, {1, 2}}, {3, {2, 2}}, {4, {2, 2}},
                                                 {5, {2, 3}}, {6, {2, 3}}, {7, {3, 3}}, {9, {3, 3}}};
  for (const auto& [open, shape] : table) {
    EXPECT_EQ(GridFor(open).rows, shape.first) << open;
    EXPECT_EQ(GridFor(open).columns, shape.second) << open;
  }
  EXPECT_LT(SlotOf(0, 6), SlotOf(1, 1));  // server order, then camera order
}

TEST_F(EngineTest, SourcesByTheirForms) {
  testing::WriteExportedFolder(root_ / "export", {{3, "Gate", 0x04, {"North", "South"}}}, 4);
  const fs::path store = testing::WriteRecordedStore(root_, "0000df", 0, 4);
  struct Case {
    std::string text;
    SourceKind kind;
    int error;  // 0 opens
  } cases[] = {
      {(root_ / "export" / "rvs_qv.cfg").string(), SourceKind::FolderConfig, 0},
      {(root_ / "export").string(), SourceKind::FolderConfig, 0},  // the folder stands for its rvs_qv.cfg
      {(store / "REC_0000.IDX").string(), SourceKind::Recording, 0},
      {"nip://host-without-port", SourceKind::Remote, 2},
      {(root_ / "nothing.txt").string(), SourceKind::Unknown, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifySource(c.text), c.kind) << c.text;
    auto opened = engine_->Open({c.text});
    // A failed open reports code 2, both for a nip address without a port and for a file of no
    // known form.
    EXPECT_EQ(opened ? 0 : opened.error().code, c.error) << c.text;
  }
  auto folder = engine_->Open({(root_ / "export").string()});
  ASSERT_TRUE(folder);
  const auto sites = (*folder)->Sites();
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0].siteId, 3);
  EXPECT_EQ(sites[0].name, "Gate");
  // Names(3, 2) gives "South", the second camera name written for site 3, so camera numbers start
  // at 1.
  EXPECT_EQ((*folder)->Names(3, 2).second, "South");
}

// Two windows over one recording of cameras 1 and 2 play to the end; with held frames every
// item is reported once, in order, and the owner's wake-up is called.
TEST_F(EngineTest, PlayGroupReportsEveryFrameThroughItsQueue) {
  const fs::path store = testing::WriteRecordedStore(root_, "0000df", 0, 12);
  auto source = engine_->Open({(store / "REC_0000.fjp").string()});
  ASSERT_TRUE(source) << source.error().message;
  auto search = (*source)->NewSearch();
  ASSERT_EQ(search->Run().outcome, SearchOutcome::Finished);
  // The finished search gives one row per recorded camera, cameras 1 and 2.
  ASSERT_EQ(search->Rows().size(), 2u);

  PlayGroup group(*search, {.keepRecords = true, .holdFrames = true, .pictures = true});
  std::atomic<int> wakes{0};
  group.SetWakeup([&] { ++wakes; });
  ASSERT_NE(group.Open(0, 1), nullptr);
  ASSERT_NE(group.Open(0, 2), nullptr);
  // Opening a window that is already open returns the existing window rather than a second one.
  EXPECT_EQ(group.Open(0, 2), group.Find(0, 2));  // open already
  group.SetSpeed(8);  // fastest
  group.PlayForward();
  std::map<int, std::vector<int>> positions;
  // At most 500 waits of 20 ms, about ten seconds, before the checks run. Repeated reports of the
  // same position are counted once, so only the order and the set of positions are compared.
  for (int round = 0; round < 500; ++round) {
    group.WaitEvents(std::chrono::milliseconds(20));
    for (const PlayEvent& e : group.TakeEvents())
      if (e.kind == PlayEventKind::Frame && (positions[e.camera].empty() || positions[e.camera].back() != e.position)) {
        positions[e.camera].push_back(e.position);
        EXPECT_FALSE(e.record.empty());
      }
    if (group.Find(0, 1)->Status().atEnd && group.Find(0, 2)->Status().atEnd) break;
  }
  for (int camera : {1, 2}) EXPECT_EQ(positions[camera], (std::vector<int>{0, 1, 2, 3, 4, 5})) << camera;
  EXPECT_GT(wakes.load(), 0);
  const Picture picture = group.Find(0, 2)->TakePicture();
  EXPECT_TRUE(picture.hasImage);
  // Three bytes per pixel, with no row padding.
  EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width * picture.height * 3));
  group.Close(0, 1);
  EXPECT_EQ(group.Windows().size(), 1u);
  EXPECT_TRUE(group.EventLog().empty());
}

TEST_F(EngineTest, TheTenthWindowIsRefused) {
  const fs::path store = testing::WriteRecordedStore(root_, "0000df", 0, 2);
  auto source = engine_->Open({(store / "REC_0000.fjp").string()});
  ASSERT_TRUE(source);
  auto search = (*source)->NewSearch();
  PlayGroup group(*search);
  // Server indexes 0 up to kMaxPlayWindows - 1 fill every slot; the next distinct window must be
  // refused with nullptr.
  for (int i = 0; i < kMaxPlayWindows; ++i) ASSERT_NE(group.Open(i, 1), nullptr) << i;
  EXPECT_EQ(group.Open(kMaxPlayWindows, 1), nullptr);
  // Windows come in slot order whatever order they were opened in.
  const auto windows = group.Windows();
  for (std::size_t i = 1; i < windows.size(); ++i)
    EXPECT_LT(SlotOf(windows[i - 1]->server(), windows[i - 1]->camera()), SlotOf(windows[i]->server(), windows[i]->camera()));
}

}  // namespace
}  // namespace qv::player::engine
