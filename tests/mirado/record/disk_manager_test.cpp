// The disk manager with real folders as drives: first start, circulation over two disks, a disk
// that fills for real (a file size limit), damaged configuration files and the counters.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "common/platform/registry.h"
#include "common/recording_names.h"
#include "mirado/record/disk_manager.h"
#include "record_test_support.h"

namespace qv::record {
namespace {

namespace fs = std::filesystem;
using test::Home;

platform::Registry Reg(const Home& h) { return platform::Registry(h.path()); }

CDiskEntry Disk(const char* name, uint64_t quota) {
  CDiskEntry d;
  d.name = name;
  d.freeSize = quota * 2;
  d.reserve = quota;
  d.quota = quota;
  return d;
}

// Writes the configuration file: `disks` in order of use (the first is current).
void WriteConfig(const Home& home, std::vector<CDiskEntry> disks, bool circulation) {
  DiskConfig c;
  for (auto& d : disks) c.disks.disks().insert(c.disks.disks().begin(), d);
  c.circulation = circulation;
  fs::create_directories(home.ConfigFolder());
  const auto bytes = EncodeDiskConfig(c);
  std::ofstream(home.ConfigFolder() / "0000df.dcf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint64_t FolderBytes(const fs::path& folder) {
  uint64_t n = 0;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(folder, ec)) n += f.file_size();
  return n;
}

TEST(DiskManager, OffersDriveCOnTheFirstStartOnlyWhenItIsAWritableFixedDisk) {
  struct Case {
    const char* what;
    const char* drivesIni;  // empty: the Home's own (C fixed)
    bool disk;
  };
  const Case cases[] = {{"fixed disk", "", true},
                        {"network drive", "[drives]\nC = drives/C\nC.type = REMOTE\n", false},
                        {"memory drive", "[drives]\nC = drives/C\nC.type = RAMDISK\n", false},
                        {"no folder", "[drives]\nC = /nonexistent/qv-drive\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    if (*c.drivesIni) std::ofstream(home.path() / "drives.ini") << c.drivesIni;
    platform::RecordingUiSink ui;
    auto db = std::make_unique<CQViDB>(home.Drives(), ui);
    ASSERT_TRUE(db->Init(home.ConfigFolder(), test::kServerFolder, Reg(home)).ok());
    const DiskConfig config = db->ConfigCopy(true);
    const auto texts = ui.MessageTexts();
    if (!c.disk) {
      EXPECT_TRUE(config.disks.empty());
      EXPECT_EQ(texts, std::vector<std::string>{std::string(kMsgNoDefaultDisk)});
      EXPECT_FALSE(db->HasDiskSpace());
      continue;
    }
    ASSERT_EQ(config.disks.size(), 1u);
    const CDiskEntry& d = config.disks.disks()[0];
    EXPECT_EQ(d.name, "C:\\");
    EXPECT_EQ(d.type, kDiskHdd);
    EXPECT_EQ(d.reserve, d.freeSize / 2);
    EXPECT_EQ(d.quota, d.freeSize - d.freeSize / 2);
    const auto now = home.Drives().FreeSpace("C:\\").value().freeToCaller;
    EXPECT_NEAR(static_cast<double>(d.freeSize), static_cast<double>(now), now * 0.01);
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(fs::exists(home.Drive('C') / "temp.tmp"));
    EXPECT_EQ(db->Counters().capacity, d.quota);
    // The saved file brings the same disk back without asking again.
    db.reset();
    platform::RecordingUiSink ui2;
    CQViDB again(home.Drives(), ui2);
    ASSERT_TRUE(again.Init(home.ConfigFolder(), test::kServerFolder, Reg(home)).ok());
    EXPECT_EQ(again.ConfigCopy(true).disks.disks()[0].quota, d.quota);
    EXPECT_TRUE(ui2.MessageTexts().empty());
  }
}

TEST(DiskManager, RefusesASecondControlOnTheSameServer) {
  Home home;
  platform::RecordingUiSink ui;
  CQViDB first(home.Drives(), ui), second(home.Drives(), ui);
  ASSERT_TRUE(first.Init(home.ConfigFolder(), test::kServerFolder, Reg(home)).ok());
  const auto refused = second.Init(home.ConfigFolder(), test::kServerFolder, Reg(home));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kErrAlreadyOpen);
  EXPECT_FALSE(second.IsInitialised());
  auto frame = test::MakeFrame({});
  EXPECT_FALSE(second.RecordFrame(frame.data(), frame.size(), 0));
}

// Records frames and notes on which drive each landed; stops at the first refused frame.
std::string RecordSequence(CQViDB& db, const Home& home, int frames, std::size_t frameSize) {
  std::string drives;
  const auto frame = test::MakeFrameOfSize(frameSize);
  for (int i = 0; i < frames; ++i) {
    auto copy = frame;
    if (!db.RecordFrame(copy.data(), copy.size(), 0)) return drives + "!";
    drives += db.CurrentFolder() == home.Folder('C') ? 'C' : db.CurrentFolder() == home.Folder('D') ? 'D' : '?';
  }
  return drives;
}

// Runs of equal letters: "CCCDD" -> "CD".
std::string Runs(const std::string& s) {
  std::string r;
  for (char c : s)
    if (r.empty() || r.back() != c) r += c;
  return r;
}

TEST(DiskManager, CirculationMovesOverTheDisksAndStopsWhenOff) {
  for (bool circulation : {false, true}) {
    SCOPED_TRACE(circulation ? "circulation on" : "circulation off");
    Home home("CD");
    WriteConfig(home, {Disk("C:\\", 200000), Disk("D:\\", 120000)}, circulation);
    platform::RecordingUiSink ui;
    CQViDB db(home.Drives(), ui);
    ASSERT_TRUE(db.Init(home.ConfigFolder(), test::kServerFolder, Reg(home)).ok());
    db.SetMaxFileSize(50000);
    const std::string seq = RecordSequence(db, home, 80, 10000);
    if (!circulation) {
      EXPECT_EQ(Runs(seq), "CD!") << seq;
      EXPECT_TRUE(db.IsStopped());
      EXPECT_FALSE(db.HasDiskSpace());
      // The camera's status then reads "!No Disk Space!".
      BlockPool pool;
      const int partition = pool.CreatePartition(100000, 2);
      PreRecordQueue queue;
      CRecordDecision decision(0, pool, queue, db);
      decision.SetManual(true);
      const auto frame = test::MakeFrame({});
      uint8_t* block = pool.TakeBlock(partition);
      std::copy(frame.begin(), frame.end(), block);
      std::tm now{};
      EXPECT_EQ(decision.Decide(PoolBlock(&pool, block, 100000), frame.size(), now).Text(), "!No Disk Space!");
      // Nothing was deleted: C holds its whole cycle, D too.
      EXPECT_EQ(test::FileNames(home.Folder('C')).front(), "REC_0000.fjp");
      EXPECT_GE(FolderBytes(home.Folder('C')), 200000u);
      EXPECT_GE(FolderBytes(home.Folder('D')), 120000u);
    } else {
      EXPECT_EQ(Runs(seq).substr(0, 5), "CDCDC") << seq;
      EXPECT_EQ(seq.find('!'), std::string::npos);
      // The second cycle on C deleted the first cycle's files, oldest first, one per frame.
      EXPECT_FALSE(fs::exists(home.Folder('C') / "REC_0000.fjp"));
      EXPECT_FALSE(fs::exists(home.Folder('C') / "REC_0000.idx"));
      EXPECT_LT(FolderBytes(home.Folder('C')), 200000u + 60000u);
    }
    // The counters match the files on disk, and the configuration file lists what is there.
    const DiskCounters n = db.Counters();
    EXPECT_EQ(n.used, FolderBytes(home.Folder('C')) + FolderBytes(home.Folder('D')));
    EXPECT_EQ(n.capacity, 320000u);
    db.StopRecording();
    const auto saved = DecodeDiskConfig(test::ReadBytes(home.ConfigFolder() / "0000df.dcf"));
    ASSERT_TRUE(saved.ok());
    for (const CDiskEntry& d : saved->disks.disks()) {
      const fs::path folder = home.Folder(d.name[0]);
      std::size_t fjp = 0;
      for (const auto& name : test::FileNames(folder)) fjp += name.ends_with(".fjp");
      EXPECT_EQ(d.files.size(), fjp) << d.name;
    }
  }
}

// A file system that fills for real: the child recorder runs with a file size limit, so writes
// come back short. Each disk is then counted as full and recording moves on, then stops.
TEST(DiskManager, AFillingDiskMovesRecordingOnThenStopsWithoutCirculation) {
  Home home("CD");
  WriteConfig(home, {Disk("C:\\", 1 << 30), Disk("D:\\", 1 << 30)}, false);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{150000, 150000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    platform::HeadlessUiSink ui;
    CQViDB db(home.Drives(), ui);
    if (!db.Init(home.ConfigFolder(), test::kServerFolder, Reg(home))) ::_exit(10);
    const auto frame = test::MakeFrameOfSize(25000);
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
      auto copy = frame;
      if (!db.RecordFrame(copy.data(), copy.size(), 0)) ++refused;
    }
    const DiskCounters n = db.Counters();
    db.StopRecording();
    ::_exit(n.stopped && !db.HasDiskSpace() && refused > 20 ? 0 : 11);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (char drive : {'C', 'D'}) {
    SCOPED_TRACE(drive);
    // Each disk took records up to the limit; the cut last record has no index entry.
    const auto frames = test::ReadRecording(home.Folder(drive), 0);
    EXPECT_EQ(frames.size(), 5u);
    EXPECT_EQ(fs::file_size(home.Folder(drive) / "REC_0000.fjp"), 150000u);
  }
  // The configuration survived: both disks, each with its quota cut to what it holds.
  const auto saved = DecodeDiskConfig(test::ReadBytes(home.ConfigFolder() / "0000df.dcf"));
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  ASSERT_EQ(saved->disks.size(), 2u);
  for (const CDiskEntry& d : saved->disks.disks()) EXPECT_LE(d.quota, 150000u + 100u) << d.name;
}

TEST(DiskManager, ADamagedConfigurationIsReportedKeptAsideAndReplaced) {
  Home home;
  fs::create_directories(home.ConfigFolder());
  std::ofstream(home.ConfigFolder() / "0000df.dcf", std::ios::binary) << std::string("\x02\0\0\0\xff\xff\x01\0\x05\0CJunk", 15);
  platform::RecordingUiSink ui;
  CQViDB db(home.Drives(), ui);
  ASSERT_TRUE(db.Init(home.ConfigFolder(), test::kServerFolder, Reg(home)).ok());
  const auto texts = ui.MessageTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts[0].find("is damaged (unknown class \"CJunk\""), std::string::npos) << texts[0];
  EXPECT_TRUE(fs::exists(home.ConfigFolder() / "0000df.dcf.bad"));
  EXPECT_EQ(db.ConfigCopy(true).disks.size(), 1u);  // the first-start default again
  EXPECT_TRUE(DecodeDiskConfig(test::ReadBytes(home.ConfigFolder() / "0000df.dcf")).ok());
}

// Answers every message box and notes, for each, whether the manager's lock was free while it
// was up, as the recording thread or a stop from another thread would find it.
class LockWatchingUi final : public platform::UiSink {
 public:
  const CDiskManager* manager = nullptr;
  std::vector<std::pair<std::string, bool>> shown;  // text, lock free

  int ShowMessage(std::string_view text, std::string_view, unsigned) override {
    bool free = true;
    if (manager) std::thread([&] { free = manager->LockIsFree(); }).join();
    shown.emplace_back(std::string(text), free);
    return platform::kIdOk;
  }
  std::optional<platform::LoginAnswer> AskLogin(const platform::LoginRequest&) override { return std::nullopt; }
  std::optional<platform::StreamKeyAnswer> AskStreamKey(const platform::StreamKeyRequest&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskSaveAs(const platform::SaveAsRequest&) override { return std::nullopt; }
};

// Makes every save of the configuration file fail: a folder with content stands in its place.
void BlockConfigFile(const Home& home) {
  fs::remove(home.ConfigFolder() / "0000df.dcf");
  fs::create_directories(home.ConfigFolder() / "0000df.dcf" / "in-the-way");
}

// Message boxes wait until the lock is released, and failed saves of the configuration file are
// shown, not dropped: at start-up, when recording makes its first file, and when it stops.
TEST(DiskManager, MessagesAreShownWithTheLockFreeAndFailedSavesAreShown) {
  struct Case {
    const char* what;
    const char* drivesIni;                   // empty: the Home's own
    bool damagedConfig;
    std::function<void(CQViDB&, const Home&)> after;  // after a successful start-up
    std::string expected;                    // part of the last message
  };
  const Case cases[] = {
      {"damaged configuration at start-up", "", true, nullptr, "is damaged"},
      {"no default disk at start-up", "[drives]\nC = drives/C\nC.type = REMOTE\n", false, nullptr,
       std::string(kMsgNoDefaultDisk)},
      {"save fails when the first file is made", "", false,
       [](CQViDB& db, const Home& home) {
         BlockConfigFile(home);
         auto frame = test::MakeFrame({});
         EXPECT_TRUE(db.RecordFrame(frame.data(), frame.size(), 0));
       },
       std::string(kMsgConfigNotSaved)},
      {"save fails when recording stops", "", false,
       [](CQViDB& db, const Home& home) {
         BlockConfigFile(home);
         db.StopRecording();
       },
       std::string(kMsgConfigNotSaved)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    if (*c.drivesIni) std::ofstream(home.path() / "drives.ini") << c.drivesIni;
    if (c.damagedConfig) {
      fs::create_directories(home.ConfigFolder());
      std::ofstream(home.ConfigFolder() / "0000df.dcf") << "garbage";
    }
    LockWatchingUi ui;
    CQViDB db(home.Drives(), ui);
    ui.manager = &db;
    ASSERT_TRUE(db.Init(home.ConfigFolder(), test::kServerFolder, Reg(home)).ok());
    if (c.after) c.after(db, home);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_NE(ui.shown.back().first.find(c.expected), std::string::npos) << ui.shown.back().first;
    for (const auto& [text, free] : ui.shown) EXPECT_TRUE(free) << "shown under the lock: " << text;
  }
}

TEST(DiskManager, RefusesCounterUpdatesThatWouldGoNegative) {
  Home home;
  platform::RecordingUiSink ui;
  CQViDB db(home.Drives(), ui);
  ASSERT_TRUE(db.Init(home.ConfigFolder(), test::kServerFolder, Reg(home)).ok());
  const DiskCounters before = db.Counters();
  EXPECT_FALSE(db.AddUsed(-1));
  EXPECT_FALSE(db.AddCapacity(-static_cast<int64_t>(before.capacity) - 1));
  EXPECT_TRUE(db.AddUsed(10));
  EXPECT_TRUE(db.AddUsed(-10));
  const DiskCounters after = db.Counters();
  EXPECT_EQ(after.used, before.used);
  EXPECT_EQ(after.capacity, before.capacity);
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Invalid Delta Value of Used Size", "Invalid Delta Value of Total Size"}));
}

}  // namespace
}  // namespace qv::record

namespace qv::record {
namespace {

// A drive the recorder may not write to (its process runs as an unprivileged user): the error
// text names the folder, and recording moves on to the next disk.
TEST(DiskManager, AnAccessDeniedDiskMovesRecordingToTheNextDisk) {
  if (::geteuid() != 0) GTEST_SKIP() << "the unprivileged recorder is started by root";
  test::Home home("CD");
  WriteConfig(home, {Disk("C:\\", 1 << 30), Disk("D:\\", 1 << 30)}, false);
  const uid_t nobody = 65534;
  ASSERT_EQ(::chown(home.ConfigFolder().c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chown((home.ConfigFolder() / "0000df.dcf").c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chown(home.Drive('D').c_str(), nobody, nobody), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(20);
    platform::RecordingUiSink ui;
    CQViDB db(home.Drives(), ui);
    if (!db.Init(home.ConfigFolder(), test::kServerFolder, Reg(home))) ::_exit(21);
    int written = 0;
    for (int i = 0; i < 5; ++i) {
      auto frame = test::MakeFrame({});
      written += db.RecordFrame(frame.data(), frame.size(), 0);
    }
    const auto texts = ui.MessageTexts();
    const std::string expected = "Disk Manager : Permission denied( C:\\Storage\\0000df\\ )" + std::string(kMsgChangeDisk);
    if (std::find(texts.begin(), texts.end(), expected) == texts.end()) ::_exit(22);
    ::_exit(written == 4 ? 0 : 23);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadRecording(home.Folder('D'), 0).size(), 4u);
  EXPECT_FALSE(fs::exists(home.Folder('C')));
}

}  // namespace
}  // namespace qv::record

namespace qv::record {
namespace {

// A disk that still holds the files of an earlier cycle: they go, oldest first and one per frame,
// before the disk counts as full with the current cycle's files only.
TEST(DiskManager, AFullDiskFirstDeletesTheFilesOfTheEarlierCycle) {
  test::Home home("CD");
  CDiskEntry c = Disk("C:\\", 200000);
  c.startNumber = 3;
  fs::create_directories(home.Folder('C'));
  for (int n : {0, 1, 2}) {
    c.files.Insert({RecordingFileName(n, "fjp"), 50000, 0, 0, n});
    std::ofstream(home.Folder('C') / RecordingFileName(n, "fjp")).close();
    fs::resize_file(home.Folder('C') / RecordingFileName(n, "fjp"), 50000);
    std::ofstream(home.Folder('C') / RecordingFileName(n, "idx")).close();
  }
  WriteConfig(home, {c, Disk("D:\\", 100000)}, false);
  platform::RecordingUiSink ui;
  CQViDB db(home.Drives(), ui);
  ASSERT_TRUE(db.Init(home.ConfigFolder(), test::kServerFolder, Reg(home)).ok());
  db.SetMaxFileSize(60000);
  const std::string seq = RecordSequence(db, home, 60, 10000);
  EXPECT_EQ(Runs(seq), "CD!") << seq;
  const auto names = test::FileNames(home.Folder('C'));
  EXPECT_EQ(names.front(), "REC_0003.fjp");  // the earlier cycle is gone, the current one kept whole
  EXPECT_GE(FolderBytes(home.Folder('C')), 200000u);
  EXPECT_EQ(db.Counters().used, FolderBytes(home.Folder('C')) + FolderBytes(home.Folder('D')));
}

}  // namespace
}  // namespace qv::record
