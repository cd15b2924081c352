// The file list: rows and their texts, deleting with the recording pair rule, and the desktop
// association of a video.
#include "player/engine/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "player/engine/engine.h"
#include "player/test_recordings.h"

namespace qv::player::engine {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // Writes size 'x' bytes; the default 0 makes an empty file.
  void Touch(const std::string& name, std::size_t size = 0) {
    std::ofstream(root_ / name) << std::string(size, 'x');
  }
  fs::path root_;
};

TEST_F(FilesTest, FoldersFirstThenFilesWithTheirTexts) {
  testing::FrameSpec spec;
  // The writer for number 3 produces REC_0003.fjp and REC_0003.idx, and the index row takes its
  // start and end texts from the two frames' write times.
  testing::RecordingWriter writer(root_, 3);
  spec.writeTime = 1714979289;
  writer.Append(spec);
  spec.writeTime = 1714979389;
  writer.Append(spec);
  fs::create_directory(root_ / "zeta");
  fs::create_directory(root_ / "alpha");
  Touch("clip.AVI", 1234);
  Touch("shot.jpeg");
  const auto rows = ListFolder(root_);
  std::vector<std::string> names;
  for (const FileRow& r : rows) names.push_back(r.name);
  // Folders come first, each group sorted by name; the recording pair sorts before clip.AVI and
  // shot.jpeg.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "zeta", "REC_0003.fjp", "REC_0003.idx", "clip.AVI", "shot.jpeg"}));
  const std::vector<FileKind> kinds{FileKind::Folder, FileKind::Folder, FileKind::Other,
                                    FileKind::Index,  FileKind::Video,  FileKind::Snapshot};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].kind, kinds[i]) << rows[i].name;
  // The size text is the plain byte count, with no grouping or unit.
  EXPECT_EQ(rows[4].sizeText, "1234");
  EXPECT_EQ(rows[3].startText, TimeText(1714979289));
  EXPECT_EQ(rows[3].endText, TimeText(1714979389));
  // Files without recorded times show "-" for their start.
  EXPECT_EQ(rows[4].startText, "-");
  EXPECT_EQ(rows[4].modifiedText.size(), 19u);
  EXPECT_EQ(OpenActionOf(FileKind::Index), OpenAction::SelectRecording);
  EXPECT_EQ(OpenActionOf(FileKind::Video), OpenAction::OpenWithDesktop);
}

TEST_F(FilesTest, DeletingARecordingFileDeletesItsPartner) {
  struct Case {
    std::vector<std::string> present;
    std::string deleted;
    std::vector<std::string> left;
  } cases[] = {
      {{"REC_0001.idx", "REC_0001.fjp", "REC_0002.fjp"}, "REC_0001.idx", {"REC_0002.fjp"}},
      {{"REC_0001.IDX", "REC_0001.FJP"}, "REC_0001.FJP", {}},
      {{"REC_0001.fjp"}, "REC_0001.fjp", {}},  // no partner
      {{"a.jpg", "a.idx"}, "a.jpg", {"a.idx"}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty folder holding only its own present files.
    fs::remove_all(root_);
    fs::create_directory(root_);
    for (const std::string& name : c.present) Touch(name);
    ASSERT_TRUE(DeleteWithPair(root_ / c.deleted)) << c.deleted;
    std::vector<std::string> left;
    for (const FileRow& r : ListFolder(root_)) left.push_back(r.name);
    EXPECT_EQ(left, c.left) << c.deleted;
  }
  auto missing = DeleteWithPair(root_ / "nothing.idx");
  ASSERT_FALSE(missing);
  // A failed delete names the missing file in its message.
  EXPECT_NE(missing.error().message.find("nothing.idx"), std::string::npos);
}

TEST_F(FilesTest, AVideoWithoutAnAssociationHasNoApplication) {
  // Every XDG data and config folder points at the empty temporary folder, so there is no
  // association to find there.
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    ::setenv(name, root_.c_str(), 1);
  ::unsetenv("XDG_CURRENT_DESKTOP");
  Touch("clip.avi");
  // Both an existing .avi and a missing .txt yield an empty application name.
  EXPECT_EQ(AssociatedApplication(root_ / "clip.avi"), "");
  EXPECT_EQ(AssociatedApplication(root_ / "notes.txt"), "");
}

}  // namespace
}  // namespace qv::player::engine
