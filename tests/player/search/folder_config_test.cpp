/*
 * Checks that a folder configuration is decoded from fixed-size server records and that each
 * record's slot becomes its site id. Servers whose model is missing from the ModelTable are
 * dropped. The test also covers where the catalogue is placed for a given configuration path.
 * FolderConfig::Load decodes the servers, rebuilds the catalogue from the index files it finds,
 * and records the catalogue path. A final test moves exported folders around, with and without a
 * drive map, and then follows a catalogue id through ManagedStorePath to a data file that actually
 * exists.
 */
#include "player/search/folder_config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/byte_order.h"
#include "common/platform/drive_map.h"
#include "common/recording_names.h"
#include "player/search/catalogue.h"
#include "player/test_recordings.h"

namespace qv::player {
namespace {

// The table holds one model, code 0x03, with 4 cameras and 3 inputs. The tests show that lookups
// with 0x0203 and 0x0103 also reach this entry.
ModelTable Models() {
  ModelTable t;
  t.entries.resize(1);
  t.entries[0].code = 0x03;
  t.entries[0].cameras = 4;
  t.entries[0].inputs = 3;
  return t;
}

// Makes `records` zeroed records and copies one encoded server into slot `slot`, at byte slot *
// kFolderRecordSize. The camera names go to cameras 1, 2 and so on.
std::vector<uint8_t> ConfigWith(int slot, uint16_t model, std::vector<std::string> cameras, int records = 256) {
  std::vector<uint8_t> bytes(kFolderRecordSize * static_cast<std::size_t>(records));
  FolderServer s;
  // After decoding, kind 2 makes secondKind true in the first test.
  s.kind = 2;
  s.record.SetName("Export site");
  s.record.SetModelCode(model);
  s.record.SetAddress(0x0A000001);
  for (std::size_t i = 0; i < cameras.size(); ++i) s.record.SetCamera(static_cast<int>(i + 1), 1, cameras[i]);
  const auto record = EncodeFolderRecord(s);
  std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(slot * kFolderRecordSize));
  return bytes;
}

TEST(FolderConfig, OneServerInSlotSeven) {
  const ModelTable models = Models();
  // Slot 7 becomes site id 7. Model 0x0203 is accepted because the table matches it to model 0x03.
  const auto servers = DecodeFolderConfig(ConfigWith(7, 0x0203, {"A", "B", "", "D"}), &models);
  ASSERT_TRUE(servers);
  ASSERT_EQ(servers->size(), 1u);
  const FolderServer& s = (*servers)[0];
  EXPECT_EQ(s.record.SiteId(), 7);
  EXPECT_EQ(s.record.Name(), "Export site");
  EXPECT_EQ(s.record.Address(), 0x0A000001u);
  EXPECT_TRUE(s.secondKind);
  EXPECT_EQ(s.cameras, 2);  // counting stops at the first empty name
  EXPECT_EQ(s.record.Camera(4)->name, "");
  VideoServerTable table(&models);
  table.Add(s.record);
  EXPECT_EQ(table.GetMaxCamCnt(7), 4);  // model 0x0203 is looked up as 0x03
  EXPECT_EQ(table.CameraName(7, 2), "B");
  // 0x0103 also finds model 0x03 and returns its 3 inputs.
  EXPECT_EQ(table.GetDICount(0x0103), 3);
}

TEST(FolderConfig, RefusedAndFilteredConfigurations) {
  const ModelTable models = Models();
  EXPECT_FALSE(DecodeFolderConfig(ConfigWith(7, 0x03, {"A"}, 255), &models));  // 255 records: refused whole
  EXPECT_TRUE(DecodeFolderConfig(ConfigWith(7, 0x04, {"A"}), &models)->empty());  // model not in the table
  EXPECT_EQ(DecodeFolderConfig(ConfigWith(7, 0x04, {"A"}), nullptr)->size(), 1u);   // no table: every server
}

TEST(FolderConfig, CataloguePathRules) {
  struct Case {
    const char* config;
    const char* catalogue;
  } cases[] = {
      {"E:\\export\\rvs_qv.cfg", "E:\\fimage\\rvs_idx_list.cfg"},
      {"D:\\dir\\other.cfg", "D:\\dir\\rvs_idx_list.cfg"},
      {"D:\\dir\\noextension", ""},
      {"relative.cfg", ""},
      {"/media/disc/rvs_qv.cfg", "/media/disc/fimage/rvs_idx_list.cfg"},
      {"/media/disc/other.cfg", "/media/disc/rvs_idx_list.cfg"},
  };
  // On a drive-letter path, rvs_qv.cfg puts the catalogue in "fimage" at the drive root, while on
  // a POSIX path it goes in "fimage" beside the configuration. Any other name puts it next to the
  // configuration. A path with no extension, or a relative path, gives an empty catalogue path.
  for (const Case& c : cases) EXPECT_EQ(FolderCataloguePath(c.config), c.catalogue) << c.config;
}

TEST(FolderConfig, LoadReadsServersAndRebuildsTheCatalogue) {
  const auto root = testing::FreshFolder("export");
  testing::WriteExportedFolder(root, {{5, "Gate", 0x03, {"In", "Out"}}}, 2);
  const ModelTable models = Models();
  FolderConfig config(&models);
  // Load returns the number of servers it decoded. Here the one exported site is 5, named "Gate".
  EXPECT_EQ(config.Load((root / kFolderConfigName).string(), NativePathAsIs), 1);
  EXPECT_EQ(config.table().ServerName(5), "Gate");
  EXPECT_EQ(config.cataloguePath(), (root / "fimage" / kIndexListName).string());
  // With NativePathAsIs, the index file in "fimage" gets the drive-C style id 0x02000001.
  EXPECT_EQ(ReadCatalogue(config.cataloguePath(), NativePathAsIs), (std::vector<uint32_t>{0x02000001}));

  // When the file is one byte short of kFolderConfigSize, Load refuses it with -1. The servers
  // from the earlier load are cleared, not kept.
  std::filesystem::resize_file(root / kFolderConfigName, kFolderConfigSize - 1);
  EXPECT_EQ(config.Load((root / kFolderConfigName).string(), NativePathAsIs), -1);
  EXPECT_TRUE(config.servers().empty());
  EXPECT_EQ(config.Load("/nonexistent/rvs_qv.cfg", NativePathAsIs), -1);
}

// An exported folder is found wherever it lies: with its recordings in "fimage" beside the
// configuration, or with the configuration inside that "fimage" folder; on a drive of the drive
// map (file ids with that drive's letter) or not (drive C).
TEST(FolderConfig, ExportedFolderAnywhereGetsItsCatalogueWhereItsRecordingsLie) {
  const auto root = testing::FreshFolder("drives");
  // Drive C and drive D are mapped onto two subfolders of the test folder. Every exported folder
  // below is written under "d".
  std::ofstream(root / "drives.ini") << "[drives]\nC = " << (root / "c").string() << "\nD = " << (root / "d").string() << "\n";
  auto drives = platform::DriveMap::Open(root);
  ASSERT_TRUE(drives) << drives.error().message;
  const NativePathFn onDrives = DriveMapPaths(*drives);
  struct Case {
    const char* folder;  // under drive D's folder
    bool configInFimage;
    bool driveMap;
    const char* catalogue;  // empty: the native path in the recordings' folder
    uint32_t fileId;
  } const cases[] = {
      {"exports/a", false, false, "", 0x02000001},
      {"exports/b", true, false, "", 0x02000001},
      {"exports/c", false, true, "D:\\exports\\c\\fimage\\rvs_idx_list.cfg", 0x03000001},
      {"exports/d", true, true, "D:\\exports\\d\\fimage\\rvs_idx_list.cfg", 0x03000001},
  };
  const ModelTable models = Models();
  for (const Case& c : cases) {
    const auto folder = root / "d" / c.folder;
    testing::WriteExportedFolder(folder, {{5, "Gate", 0x03, {"In"}}}, 2);
    auto config = folder / kFolderConfigName;
    if (c.configInFimage) {
      std::filesystem::rename(config, folder / "fimage" / kFolderConfigName);
      config = folder / "fimage" / kFolderConfigName;
    }
    // Without the drive map, paths are used as they are and ids take the drive-C form. With the
    // map, the folder lies on D, so both the catalogue path and the ids use D.
    const NativePathFn& native = c.driveMap ? onDrives : NativePathAsIs;
    FolderConfig loaded(&models);
    ASSERT_EQ(loaded.Load(config.string(), native), 1) << c.folder;
    // An empty catalogue in the case table means the native path of "fimage" in the exported
    // folder. This holds whether the configuration was left beside "fimage" or moved into it.
    const std::string expected = *c.catalogue ? c.catalogue : (folder / "fimage" / kIndexListName).string();
    EXPECT_EQ(loaded.cataloguePath(), expected) << c.folder;
    const auto ids = ReadCatalogue(loaded.cataloguePath(), native);
    ASSERT_EQ(ids, (std::vector<uint32_t>{c.fileId})) << c.folder;
    // The first id is turned into the stored path of its .fjp data next to the catalogue. That
    // path is mapped with the same function, and the resulting file must exist.
    const auto data = native(*ManagedStorePath(ids[0], loaded.cataloguePath(), "fjp"));
    ASSERT_TRUE(data) << c.folder;
    EXPECT_TRUE(std::filesystem::exists(*data)) << data->string();
  }
}

}  // namespace
}  // namespace qv::player
