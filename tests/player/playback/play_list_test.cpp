// The play list over a play-list file written by the result store: the 200-item cache
// windows, stepping with the skip count, and a file that is gone.
#include <gtest/gtest.h>

#include <filesystem>

#include "player/playback/play_list.h"
#include "player/test_recordings.h"

namespace qv::player {
namespace {

// Stores 1000 items of key 3 and camera 2 as one finished search, with times 1000 + i and offsets
// i * 100. This gives each test a play-list file for that key and camera.
class PlayListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::FreshFolder("pl");
    store_ = std::make_unique<ResultStore>(folder_, 0xabc);
    std::vector<PlayItem> items(1000);
    for (int i = 0; i < 1000; ++i) {
      items[static_cast<std::size_t>(i)].key = 3;
      items[static_cast<std::size_t>(i)].camera = 2;
      items[static_cast<std::size_t>(i)].time = 1000 + i;
      items[static_cast<std::size_t>(i)].offset = i * 100;
    }
    store_->BeginSearch();
    ASSERT_TRUE(store_->Append(items));
    store_->EndSearch(kModeSingleRecording, "x.fjp");
  }
  std::filesystem::path folder_;
  std::unique_ptr<ResultStore> store_;
  std::vector<std::string> messages_;
  MessageFn record_ = [this](std::string_view m) { messages_.emplace_back(m); };
};

// The cache holds 200 items starting 100 before the item asked for, clamped at 0 and cut at the
// end, so 990 gives 890 with 110 items. An item inside the current window keeps it: after 101
// moves it to 1, item 200 stays in 1..200, while 201 moves the window to 101.
TEST_F(PlayListTest, CacheWindowsAroundTheItemAskedFor) {
  CPlayList list(record_);
  ASSERT_TRUE(list.Create(store_.get(), 3, 2));
  EXPECT_EQ(list.Count(), 1000);
  EXPECT_EQ(store_->PlayListPath(3, 2).filename(), "pl00000abc.032");
  struct Case {
    int item, first, size;
  } const cases[] = {{250, 150, 200}, {50, 0, 200},   {100, 0, 200},  {990, 890, 110},
                     {101, 1, 200},   {200, 1, 200},  {201, 101, 200}};
  for (const Case& c : cases) {
    const auto item = list.Item(c.item);
    ASSERT_TRUE(item) << c.item;
    EXPECT_EQ(item->time, 1000 + c.item);
    EXPECT_EQ(item->carried12, c.item);  // the running number of the search
    EXPECT_EQ(list.CacheSpan(), (std::pair{c.first, c.size})) << c.item;
  }
  // Item 1000 is past the end, which gives no item and the list's single error message.
  EXPECT_FALSE(list.Item(1000));
  EXPECT_EQ(messages_, std::vector<std::string>{"Play list error"});
}

// A skip step moves skip + 1 items and clamps at the ends. From 990 it goes to 999, then fails
// without moving. Stepping back from 998 gives 982, and back from 5 gives 0.
TEST_F(PlayListTest, SteppingClampsAndFailsAtTheEnds) {
  CPlayList list(record_);
  ASSERT_TRUE(list.Create(store_.get(), 3, 2));
  list.SetSkip(15);
  list.SetPosition(990);
  EXPECT_EQ(list.StepForward(true), 999);
  EXPECT_EQ(list.StepForward(true), -1);
  EXPECT_EQ(list.StepForward(false), -1);
  EXPECT_EQ(list.Position(), 999);
  EXPECT_FALSE(list.CanStepForward());
  EXPECT_EQ(list.StepBackward(false), 998);
  EXPECT_EQ(list.StepBackward(true), 982);
  list.SetPosition(5);
  EXPECT_EQ(list.StepBackward(true), 0);
  EXPECT_EQ(list.StepBackward(true), -1);
  EXPECT_EQ(list.Position(), 0);
  EXPECT_FALSE(list.CanStepBackward());
  list.Rewind();
  EXPECT_EQ(list.StepForward(false), 0);
  list.Reset();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.StepForward(true), -1);
}

// A null store fails at Create with its own message. After the store's files are cleared, the list
// cannot read even item 0.
TEST_F(PlayListTest, MissingStoreOrFile) {
  CPlayList list(record_);
  EXPECT_FALSE(list.Create(nullptr, 3, 2));
  ASSERT_TRUE(list.Create(store_.get(), 3, 2));
  store_->Clear();  // deletes the files of the base name
  EXPECT_FALSE(std::filesystem::exists(store_->PlayListPath(3, 2)));
  EXPECT_FALSE(list.Item(0));
  EXPECT_EQ(messages_, (std::vector<std::string>{"CPlayList constructiion failed", "Play list error"}));
}

}  // namespace
}  // namespace qv::player
