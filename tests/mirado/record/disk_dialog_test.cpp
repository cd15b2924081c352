// The "Disk Manager" dialog's logic on real drive folders: size texts, quota checks, enabling,
// removing and ordering disks, change detection and the apply step.
#include <gtest/gtest.h>

#include <fstream>

#include "common/platform/registry.h"
#include "mirado/record/disk_dialog.h"
#include "record_test_support.h"

namespace qv::record {
namespace {

using test::Home;

TEST(DiskDialog, SizeTexts) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 KB"},           {1023, "1 KB"},          {1048575, "1024 KB"},        {1048576, "1 MB"},
      {1610612736, "1.50 GB"}, {1ull << 40, "1.00 TB"}, {(1ull << 50) - 1, "1024.00 TB"}, {1ull << 50, "999.99TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

struct DialogRig {
  DialogRig() : home("CDE") {
    std::ofstream(home.path() / "drives.ini") << "[drives]\nC = drives/C\nC.type = HDD\nD = drives/D\nD.type = REMOTE\n"
                                              << "E = drives/E\nE.type = CDROM\n";
    db = std::make_unique<CQViDB>(home.Drives(), ui);
    EXPECT_TRUE(db->Init(home.ConfigFolder(), test::kServerFolder, platform::Registry(home.path())).ok());
  }
  Home home;
  platform::RecordingUiSink ui;
  std::unique_ptr<CQViDB> db;
};

std::vector<std::string> Names(const DiskManagerDialog& d) {
  std::vector<std::string> names;
  for (const CDiskEntry* e : d.Enabled()) names.push_back(e->name);
  return names;
}

// A save of the edited copy that fails is shown, not dropped.
TEST(DiskDialog, AFailedSaveIsShown) {
  DialogRig rig;
  auto dialog = DiskManagerDialog::Open(*rig.db, rig.ui);
  ASSERT_TRUE(dialog);
  const auto file = rig.home.ConfigFolder() / "0000df.dcf";
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "in-the-way");  // every save of the file fails
  EXPECT_TRUE(dialog->Enable("D:\\"));
  dialog->Cancel();
  const auto texts = rig.ui.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  for (const std::string& t : texts) EXPECT_EQ(t.rfind(kMsgConfigNotSaved, 0), 0u) << t;
}

TEST(DiskDialog, EnablesOrdersAndAppliesDisksKeepingTheirFiles) {
  DialogRig rig;
  auto frame = test::MakeFrame({});
  ASSERT_TRUE(rig.db->RecordFrame(frame.data(), frame.size(), 0));  // C holds REC_0000
  auto dialog = DiskManagerDialog::Open(*rig.db, rig.ui);
  ASSERT_TRUE(dialog);
  ASSERT_EQ(dialog->Installed().size(), 2u);  // D and E; C is enabled
  EXPECT_EQ(dialog->Installed()[0].root, "D:\\");
  EXPECT_EQ(dialog->Installed()[0].quota, dialog->Installed()[0].freeSize - 10 * 1048576);
  EXPECT_FALSE(dialog->Enable("E:\\"));  // a CD
  EXPECT_TRUE(dialog->EditQuota("D:\\", "300"));
  EXPECT_TRUE(dialog->Enable("D:\\"));
  EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"C:\\", "D:\\"}));
  EXPECT_TRUE(dialog->Up("D:\\"));
  EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"D:\\", "C:\\"}));
  EXPECT_FALSE(dialog->Up("D:\\"));
  EXPECT_TRUE(dialog->Down("D:\\"));
  EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"C:\\", "D:\\"}));
  EXPECT_EQ(dialog->Enabled()[1]->quota, 300u * 1048576);
  EXPECT_TRUE(dialog->Ok(false));
  dialog->Apply();
  const DiskConfig live = rig.db->ConfigCopy(true);
  ASSERT_EQ(live.disks.size(), 2u);
  EXPECT_EQ(live.disks.Current()->name, "C:\\");
  EXPECT_EQ(live.disks.Current()->files.size(), 1u);  // C kept its file list
  EXPECT_EQ(live.disks.Current()->startNumber, 1);    // a new cycle starts after it
  EXPECT_EQ(rig.ui.MessageTexts().back(), kMsgConfigChanged);
  // An unchanged dialog reports no change; the messages of refused actions are the fixed ones.
  auto again = DiskManagerDialog::Open(*rig.db, rig.ui);
  EXPECT_FALSE(again->Ok(false));
  EXPECT_TRUE(again->Ok(true));
}

TEST(DiskDialog, RemovingADiskKeepsTheOthersAndReAddingDoesNotBringItsFilesBack) {
  DialogRig rig;
  auto dialog = DiskManagerDialog::Open(*rig.db, rig.ui);
  ASSERT_TRUE(dialog->Enable("D:\\"));
  ASSERT_TRUE(dialog->Ok(false));
  dialog->Apply();
  auto frame = test::MakeFrame({});
  ASSERT_TRUE(rig.db->RecordFrame(frame.data(), frame.size(), 0));  // on C, the current disk
  auto second = DiskManagerDialog::Open(*rig.db, rig.ui);
  ASSERT_TRUE(second->Disable("C:\\"));
  ASSERT_TRUE(second->Ok(false));
  second->Apply();
  EXPECT_EQ(rig.db->ConfigCopy(true).disks.size(), 1u);
  auto third = DiskManagerDialog::Open(*rig.db, rig.ui);
  ASSERT_TRUE(third->Enable("C:\\"));
  ASSERT_TRUE(third->Ok(false));
  third->Apply();
  DiskConfig live = rig.db->ConfigCopy(true);
  ASSERT_NE(live.disks.Find("C:\\"), nullptr);
  EXPECT_TRUE(live.disks.Find("C:\\")->files.empty());
}

TEST(DiskDialog, QuotaEditsAreChecked) {
  DialogRig rig;
  auto dialog = DiskManagerDialog::Open(*rig.db, rig.ui);
  const uint64_t freeMb = dialog->Installed()[0].freeSize / 1048576;
  EXPECT_FALSE(dialog->EditQuota("D:\\", "12x"));
  EXPECT_EQ(dialog->Installed()[0].quota, 1048576u);
  EXPECT_FALSE(dialog->EditQuota("D:\\", "0"));
  EXPECT_FALSE(dialog->EditQuota("D:\\", std::to_string(freeMb + 1)));
  EXPECT_TRUE(dialog->EditQuota("D:\\", std::to_string(freeMb)));
  EXPECT_FALSE(dialog->EditQuota("E:\\", "5"));  // not a recording drive: no edit
  const auto texts = rig.ui.MessageTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Invalid Value : '12x'\nThe range is from 1 MB to " + std::to_string(freeMb));
  CQViDB idle(rig.home.Drives(), rig.ui);
  EXPECT_FALSE(DiskManagerDialog::Open(idle, rig.ui));
  EXPECT_EQ(rig.ui.MessageTexts().back(), kMsgNotInitialised);
}

}  // namespace
}  // namespace qv::record

namespace qv::record {
namespace {

// The dialog saves its edited copy when a drive is added; the live disks' file lists stay in the
// file, and a cancel writes the live configuration back.
TEST(DiskDialog, SavedCopiesKeepTheLiveFileListsAndCancelRestoresTheFile) {
  DialogRig rig;
  auto frame = test::MakeFrame({});
  ASSERT_TRUE(rig.db->RecordFrame(frame.data(), frame.size(), 0));
  const auto file = rig.home.ConfigFolder() / "0000df.dcf";
  auto dialog = DiskManagerDialog::Open(*rig.db, rig.ui);
  ASSERT_TRUE(dialog->Enable("D:\\"));
  auto saved = DecodeDiskConfig(test::ReadBytes(file));
  ASSERT_TRUE(saved.ok());
  ASSERT_EQ(saved->disks.size(), 2u);
  EXPECT_EQ(saved->disks.Find("C:\\")->files.size(), 1u);
  dialog->Cancel();
  saved = DecodeDiskConfig(test::ReadBytes(file));
  ASSERT_EQ(saved->disks.size(), 1u);
  EXPECT_EQ(saved->disks.Current()->files.size(), 1u);
}

}  // namespace
}  // namespace qv::record
