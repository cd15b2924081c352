// CDiskManager: start-up, space check, disk switching, deletion of old files and the counters.
#include "mirado/record/disk_manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "common/platform/atomic_file.h"
#include "common/platform/platform_error.h"
#include "common/recording_names.h"

namespace qv::record {

namespace fs = std::filesystem;
using platform::UniqueFd;

Result<fs::path> ControlConfigFolder(const platform::Registry& registry, const platform::DriveMap& drives,
                                     const fs::path& home, int moduleNumber) {
  auto config = registry.QueryString(platform::kControlKey, platform::kValuePathConfig);
  if (!config) return config.error();
  const std::string folder = *config + "-" + std::to_string(moduleNumber);
  // The module number is appended before this test, so "D:\Cfg" with module 2 becomes "D:\Cfg-2"
  // and goes through the drive map.
  if (folder.size() >= 2 && folder[1] == ':') return drives.ToNative(folder);
  const fs::path p(folder);
  return p.is_absolute() ? p : home / p;
}

CDiskManager::CDiskManager(platform::DriveMap drives, platform::UiSink& ui) : drives_(std::move(drives)), ui_(ui) {}

CDiskManager::~CDiskManager() = default;

Result<fs::path> CDiskManager::Native(std::string_view windowsPath) const { return drives_.ToNative(windowsPath); }

std::string CDiskManager::DiskFolder(const CDiskEntry& disk) const { return disk.name + storagePath_ + "\\"; }

std::string CDiskManager::DataPath(const CDiskEntry& disk, int number) const {
  return DiskFolder(disk) + RecordingFileName(number, "fjp");
}

// Each call overwrites both the code and the text; the path is added in parentheses only when one
// is given.
const std::string& CDiskManager::ComposeError(int errnum, std::string_view path) {
  lastError_ = errnum;
  lastErrorText_ = "Disk Manager : " + platform::ErrnoText(errnum);
  if (!path.empty()) lastErrorText_ += "( " + std::string(path) + " )";
  // Write-protected and access-denied media cannot take recordings: move on to another disk.
  if (errnum == EROFS || errnum == EACCES || errnum == EPERM) {
    lastErrorText_ += kMsgChangeDisk;
    writeError_ = true;
  }
  return lastErrorText_;
}

// The holder is recorded only after the mutex is taken, so Tell from this thread queues its
// messages instead of showing them.
CDiskManager::Locked::Locked(CDiskManager& manager) : m_(manager), lock_(manager.lock_) {
  m_.holder_ = std::this_thread::get_id();
}

// The queue is taken and the holder cleared while the lock is still held; clearing after unlock
// could erase a holder id that another thread has just set. The boxes are shown only after
// unlocking.
CDiskManager::Locked::~Locked() {
  std::vector<QueuedMessage> messages;
  messages.swap(m_.queued_);
  m_.holder_ = std::thread::id();
  lock_.unlock();
  for (const QueuedMessage& q : messages) m_.ui_.ShowMessage(q.text, "Disk Manager", q.style);
}

// Only a Locked scope sets holder_; code under a plain lock_guard shows its messages at once.
void CDiskManager::Tell(std::string_view text, unsigned style) {
  if (holder_ == std::this_thread::get_id())
    queued_.push_back({std::string(text), style});
  else
    ui_.ShowMessage(text, "Disk Manager", style);
}

void CDiskManager::ShowError(std::string_view text) {
  log_.Error(text);
  Tell(text, platform::kMbOk | platform::kMbIconError);
}

void CDiskManager::SaveConfigOrTell() {
  auto saved = SaveConfig();
  if (!saved) ShowError(std::string(kMsgConfigNotSaved) + ": " + saved.error().message);
}

bool CDiskManager::LockIsFree() const {
  if (!lock_.try_lock()) return false;
  lock_.unlock();
  return true;
}

bool CDiskManager::CreateFolders(const CDiskEntry& disk) {
  const std::string folder = DiskFolder(disk);
  auto native = Native(folder);
  if (!native) {
    ComposeError(ENOENT, folder);
    return false;
  }
  std::error_code ec;
  // An error does not decide the result: the folder may exist anyway, and that is what the final
  // check reports.
  fs::create_directories(*native, ec);
  if (!ec) return true;
  const int err = ec.value();
  ComposeError(err, folder);
  // EEXIST and ENOENT set the last error but are not shown.
  if (err != EEXIST && err != ENOENT && err != 0) ShowError(lastErrorText_);
  return fs::is_directory(*native, ec);
}

bool CDiskManager::OpenFiles(const std::string& dataPath, char mode) {
  auto native = Native(dataPath);
  if (!native) {
    ComposeError(ENOENT, dataPath);
    return false;
  }
  // 'w' truncates the file; other modes append. O_APPEND puts every write at the end of the file.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (mode == 'w' ? O_TRUNC : 0);
  UniqueFd fd(::open(native->c_str(), flags, 0644));
  if (!fd.valid()) {
    ComposeError(errno, dataPath);
    return false;
  }
  dataFd_ = std::move(fd);
  CDiskEntry* disk = disks_.Current();
  CFileEntry* file = disk ? disk->files.Newest() : nullptr;
  // -1 when the file name does not parse, so the size check below is skipped.
  openNumber_ = ParseRecordingNumber(fs::path(*native).filename().string()).value_or(-1);
  // The entry's size is the next record's offset: take the file's real length (a crash may have
  // left a record that the configuration file does not count yet).
  struct stat st {};
  // An entry of 1000 bytes whose file holds 1200 gives AddUsed(200) and a size of 1200; lengths
  // beyond 32 bits are clamped.
  if (file && file->number == openNumber_ && ::fstat(dataFd_.get(), &st) == 0) {
    const auto actual = static_cast<uint64_t>(st.st_size);
    if (actual != file->size) {
      AddUsed(static_cast<int64_t>(actual) - static_cast<int64_t>(file->size));
      file->size = static_cast<uint32_t>(std::min<uint64_t>(actual, UINT32_MAX));
    }
  }
  return true;
}

void CDiskManager::CloseFiles() {
  dataFd_.Reset();
  openNumber_ = -1;
}

// The number wraps first; the entry is inserted before any folder or file is made, so a full list
// or a duplicate number stops early. Each later failure removes the entry again.
CFileEntry* CDiskManager::NewFile(CDiskEntry& disk, int number) {
  number %= kRecordingNumbers;
  CFileEntry entry;
  entry.name = RecordingFileName(number, "fjp");
  entry.number = number;
  if (!disk.files.Insert(entry)) return nullptr;
  if (!CreateFolders(disk)) {
    disk.files.Remove(number);
    return nullptr;
  }
  if (!OpenFiles(DataPath(disk, number), 'w')) {
    ComposeError(lastError_, DataPath(disk, number));
    disk.files.Remove(number);
    CloseFiles();
    return nullptr;
  }
  return disk.files.Find(number);
}

void CDiskManager::DeleteOldestFile(CDiskEntry& disk) {
  const CFileEntry* oldest = disk.files.Oldest();
  if (!oldest) return;
  const int number = oldest->number;
  // Closes the file only when it is the open one on the current disk.
  if (number == openNumber_ && &disk == disks_.Current()) CloseFiles();  // never write into a deleted file
  // The counters drop and the entry goes even when unlink fails.
  AddUsed(-static_cast<int64_t>(oldest->size));
  const std::string path = DataPath(disk, number);
  auto native = Native(path);
  if (native && ::unlink(native->c_str()) == 0) {
    char trace[40];
    std::snprintf(trace, sizeof trace, "\n<=DELETE REDO(%d)\n", number);
    log_.Trace(trace);
  }
  disk.files.Remove(number);
}

// The base manager keeps no index files.
uint64_t CDiskManager::GetIndexLength(const std::string&) { return 0; }

bool CDiskManager::WriteBytes(const uint8_t* data, std::size_t size) {
  CDiskEntry* disk = disks_.Current();
  CFileEntry* file = disk ? disk->files.Newest() : nullptr;
  if (!dataFd_.valid() || !file) return false;
  std::size_t done = 0;
  // Retries on EINTR and continues after partial writes; stops on an error or a zero-byte write.
  while (done < size) {
    const ssize_t n = ::write(dataFd_.get(), data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Counts the bytes actually written, so the counters match the file even after a short write.
  AddUsed(static_cast<int64_t>(done));
  file->size += static_cast<uint32_t>(done);
  if (done == size) return true;
  // EnsureSpace reads this flag as "the current disk is full".
  writeError_ = true;
  return false;
}

// Example: used 100, current 30 and a delta of -50 give used 50 and current 0. A delta of -150 is
// refused with nothing changed.
bool CDiskManager::AddUsed(int64_t delta) {
  if (delta < 0 && static_cast<uint64_t>(-delta) > used_) {
    ShowError(kMsgInvalidUsed);
    return false;
  }
  used_ += static_cast<uint64_t>(delta);
  // The current disk's share follows; it never goes below zero on its own.
  if (delta < 0 && static_cast<uint64_t>(-delta) > usedOnCurrent_)
    usedOnCurrent_ = 0;
  else
    usedOnCurrent_ += static_cast<uint64_t>(delta);
  return true;
}

bool CDiskManager::AddCapacity(int64_t delta) {
  if (delta < 0 && static_cast<uint64_t>(-delta) > capacity_) {
    ShowError(kMsgInvalidTotal);
    return false;
  }
  capacity_ += static_cast<uint64_t>(delta);
  return true;
}

// Stats every file of the disk and corrects each entry's size. A missing file counts as 0 and sets
// the last error. The index length is added to the data length.
uint64_t CDiskManager::ActualSize(CDiskEntry& disk) {
  uint64_t total = 0;
  for (CFileEntry& f : disk.files.files()) {
    const std::string path = DataPath(disk, f.number);
    auto native = Native(path);
    struct stat st {};
    uint64_t length = 0;
    if (native && ::stat(native->c_str(), &st) == 0)
      length = static_cast<uint64_t>(st.st_size);
    else
      ComposeError(native ? errno : ENOENT, path);
    if (length != f.size) f.size = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
    total += length + GetIndexLength(path);
  }
  return total;
}

// Rebuilds capacity and used from scratch. usedOnCurrent_ is left unchanged.
void CDiskManager::RecomputeCounters() {
  capacity_ = 0;
  used_ = 0;
  for (CDiskEntry& d : disks_.disks()) {
    capacity_ += d.quota;
    used_ += ActualSize(d);
  }
}

CDiskEntry* CDiskManager::AddDisk(CDiskList& list, uint32_t type, std::string name, uint64_t driveSize,
                                  uint64_t freeSize, uint64_t reserve, uint32_t writable) {
  CDiskEntry d;
  d.name = std::move(name);
  d.type = type;
  d.driveSize = driveSize;
  d.freeSize = freeSize;
  // The reserve is clamped so the quota cannot underflow: free 100 with reserve 150 gives reserve
  // 100 and quota 0.
  d.reserve = std::min(reserve, freeSize);
  d.quota = freeSize - d.reserve;
  d.writable = writable;
  CDiskEntry* added = list.AddFront(std::move(d));
  // Only a disk added to the live list raises the capacity.
  if (added && &list == &disks_) AddCapacity(static_cast<int64_t>(added->quota));
  return added;
}

void CDiskManager::OfferDefaultDisk() {
  const std::string root = "C:\\";
  auto space = drives_.FreeSpace(root);
  bool ok = space.ok() && drives_.TypeOf(root) == platform::DriveType::kFixed;
  if (ok) {
    // The write test: create "temp.tmp" in the drive root, close it, delete it.
    auto probe = Native(root + "temp.tmp");
    UniqueFd fd(probe ? ::open(probe->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1);
    ok = fd.valid();
    fd.Reset();
    if (ok) ::unlink(probe->c_str());
  }
  if (!ok) {
    log_.Warning(kMsgNoDefaultDisk);
    Tell(kMsgNoDefaultDisk, platform::kMbOk | platform::kMbIconWarning);
    return;
  }
  const uint64_t free = space->freeToCaller;
  // Half the free space is kept as the reserve: 200 GB free gives a quota of 100 GB.
  AddDisk(disks_, kDiskHdd, root, space->total, free, free / 2, 1);
}

Result<void> CDiskManager::Init(const fs::path& configFolder, std::string_view serverFolder,
                                const platform::Registry& registry) {
  // Held for the whole start-up, so its messages appear only after Init returns.
  Locked lock(*this);
  std::error_code ec;
  fs::create_directories(configFolder, ec);
  if (ec && !fs::is_directory(configFolder)) {
    ShowError(ComposeError(ec.value(), configFolder.string()));
    return MakeError(platform::kErrSystem, lastErrorText_);
  }
  // One control per server and configuration folder: the lock goes when the holder ends, however.
  const fs::path lockFile = configFolder / (std::string(serverFolder) + ".lock");
  // Any early return closes lockFd and drops the lock; once it moves into configLock_, the lock
  // lasts as long as the manager.
  UniqueFd lockFd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!lockFd.valid()) return MakeError(platform::kErrSystem, ComposeError(errno, lockFile.string()));
  // LOCK_NB fails at once when another process holds the lock, instead of waiting.
  if (::flock(lockFd.get(), LOCK_EX | LOCK_NB) != 0) return MakeError(kErrAlreadyOpen, std::string(kMsgAlreadyConnected));
  auto storage = registry.QueryString(platform::kControlKey, platform::kValuePathStorage);
  if (!storage) {
    Tell(platform::kValuePathStorage, platform::kMbOk | platform::kMbIconError);
    return storage.error();
  }
  storagePath_ = *storage + "\\" + std::string(serverFolder);
  configFile_ = configFolder / (std::string(serverFolder) + ".dcf");

  // The file is created when missing and never truncated here.
  UniqueFd cfg(::open(configFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!cfg.valid()) {
    ShowError(ComposeError(errno, configFile_.string()));
    return MakeError(platform::kErrSystem, lastErrorText_);
  }
  cfg.Reset();
  auto content = platform::ReadWholeFile(configFile_);
  if (!content) {
    ShowError(ComposeError(EIO, configFile_.string()));
    return content.error();
  }
  bool empty = content->empty();
  disks_.clear();
  circulation_ = false;
  if (!empty) {
    auto loaded = DecodeDiskConfig(std::span(reinterpret_cast<const uint8_t*>(content->data()), content->size()));
    if (loaded) {
      disks_ = std::move(loaded->disks);
      circulation_ = loaded->circulation;
    } else {
      // Never trust a damaged file: keep it for inspection and start from an empty configuration.
      fs::path bad = configFile_;
      bad += ".bad";
      fs::rename(configFile_, bad, ec);
      const std::string text = "The disk configuration file " + configFile_.string() + " is damaged (" +
                               loaded.error().message + "). It was kept as " + bad.string() +
                               " and an empty disk configuration is used.";
      log_.Error(text);
      Tell(text, platform::kMbOk | platform::kMbIconWarning);
      // Marks the configuration as a first start, so drive C is offered below.
      empty = true;
    }
  }
  // Measured before RecomputeCounters, which leaves this value alone.
  usedOnCurrent_ = 0;
  if (CDiskEntry* current = disks_.Current()) {
    startNumber_ = current->startNumber;
    usedOnCurrent_ = ActualSize(*current);
  }
  RecomputeCounters();
  configLock_ = std::move(lockFd);
  initialised_ = true;
  stopped_ = false;
  if (empty) {
    OfferDefaultDisk();
    // startNumber_ follows the offered disk; it stays unchanged when none was added.
    if (CDiskEntry* current = disks_.Current()) startNumber_ = current->startNumber;
  }
  // Saved even on a first start, so the file describes the live list from then on.
  SaveConfigOrTell();
  return {};
}

Result<void> CDiskManager::SaveConfig() {
  DiskConfig config;
  config.disks = disks_;
  config.circulation = circulation_;
  const auto bytes = EncodeDiskConfig(config);
  auto written = platform::WriteFileAtomically(configFile_, bytes);
  if (!written) log_.Error("cannot save " + configFile_.string() + ": " + written.error().message);
  return written;
}

Result<void> CDiskManager::SaveConfigCopy(const DiskConfig& config) {
  Locked lock(*this);
  // The dialog's copy has no file lists: a disk that is live keeps its list in the file, so that
  // a crash or a cancelled dialog never loses track of recordings on disk.
  DiskConfig complete = config;
  // A disk takes the live list only when its own list is empty and a live disk of the same name
  // exists.
  for (CDiskEntry& d : complete.disks.disks())
    if (const CDiskEntry* live = disks_.Find(d.name); live && d.files.empty()) d.files = live->files;
  const auto bytes = EncodeDiskConfig(complete);
  return platform::WriteFileAtomically(configFile_, bytes);
}

bool CDiskManager::EnsureSpace() {
  // Loops only when a switch leaves recording running and the new current disk must be checked
  // again.
  for (;;) {
    CDiskEntry* d = disks_.Current();
    if (!d) return false;
    if (d->files.empty() && writeError_) {
      // Not even the first file could be made (write-protected, access denied): the disk counts
      // as full at nothing, and recording moves on instead of failing here frame after frame.
      d->quota = usedOnCurrent_;
      writeError_ = false;
      if (SwitchDisk()) return false;
      continue;
    }
    if (d->files.empty()) return true;
    if (writeError_) {
      d->quota = usedOnCurrent_;  // the disk counts as full at what it holds now
      VerifyIdx();
      writeError_ = false;
    }
    if (usedOnCurrent_ < d->quota) return true;
    // The oldest file still belongs to an earlier cycle, so it is deleted to make room. With
    // startNumber_ 40 and files 10 to 45, file 10 goes. When the oldest file is 40, every file on
    // the disk is from this cycle and the disk is switched.
    if (d->files.Oldest()->number != startNumber_) {
      DeleteOldestFile(*d);
      return true;
    }
    if (SwitchDisk()) return false;
    d = disks_.Current();
    // On the new current disk, a file list of exactly one entry loses that entry; the loop then
    // finds it empty and allows the frame.
    if (d && d->files.size() == 1) DeleteOldestFile(*d);
    if (!d) return false;
  }
}

// Example: disks added A, B and C get keys 0, 1, 2 and form [C, B, A] with A current. Successive
// switches make B, then C, then A current again. Without circulation, arriving at key 0 stops
// recording.
bool CDiskManager::SwitchDisk() {
  disks_.RotateCurrentToFront();
  CloseFiles();
  CDiskEntry* d = disks_.Current();
  if (!d) return stopped_ = true;
  usedOnCurrent_ = ActualSize(*d);
  stopped_ = !circulation_ && d->key == 0;
  if (!stopped_) {
    const CFileEntry* newest = d->files.Newest();
    // Continues after the newest file, 9999 wrapping to 0; an empty disk starts at 0.
    startNumber_ = newest ? (newest->number + 1) % kRecordingNumbers : 0;
    d->startNumber = startNumber_;
  }
  return stopped_;
}

bool CDiskManager::PrepareFile() {
  CDiskEntry* d = disks_.Current();
  if (!d) return false;
  if (d->files.empty()) {
    if (!NewFile(*d, 0)) return false;
    SaveConfigOrTell();
  }
  const CFileEntry* newest = d->files.Newest();
  // After a switch, startNumber_ lies past the newest file. Newest 42 with startNumber_ 43 makes
  // file 43 (NewFile wraps the number).
  if (newest->number < startNumber_) {
    CloseFiles();
    if (!NewFile(*d, newest->number + 1)) return false;
    SaveConfigOrTell();
    newest = d->files.Newest();
  }
  if (!dataFd_.valid()) {
    const std::string path = DataPath(*d, newest->number);
    if (!OpenFiles(path, 'a')) {
      // A folder removed under the manager is created again, and the open is retried once.
      CreateFolders(*d);
      if (!OpenFiles(path, 'a')) return false;
    }
  }
  newest = d->files.Newest();
  // At maxFileSize_ the file is closed and the next number is started.
  if (newest->size >= maxFileSize_) {
    CloseFiles();
    if (!NewFile(*d, (newest->number + 1) % kRecordingNumbers)) return false;
    SaveConfigOrTell();
  }
  return true;
}

void CDiskManager::StopRecording() {
  // Set before the lock is taken, so a frame that runs the space check after this point sees it.
  stopped_ = true;
  // A frame being written holds the lock: taking it waits for that frame, and every later one
  // sees stopped under the lock and writes nothing.
  Locked lock(*this);
  CloseFiles();
  if (initialised_) SaveConfigOrTell();
}

bool CDiskManager::DiskListEmpty() const {
  std::lock_guard lock(lock_);
  return disks_.empty();
}

DiskCounters CDiskManager::Counters() const {
  std::lock_guard lock(lock_);
  DiskCounters c;
  c.capacity = capacity_;
  c.used = used_;
  c.usedOnCurrent = usedOnCurrent_;
  c.startNumber = startNumber_;
  c.initialised = initialised_;
  c.stopped = stopped_;
  c.writeError = writeError_;
  c.disks = disks_.size();
  c.framesWritten = framesWritten_;
  c.framesRefused = framesRefused_;
  return c;
}

std::string CDiskManager::LastErrorText() const {
  std::lock_guard lock(lock_);
  return lastErrorText_;
}

fs::path CDiskManager::CurrentFolder() const {
  std::lock_guard lock(lock_);
  const CDiskEntry* d = disks_.Current();
  if (!d) return {};
  auto native = Native(DiskFolder(*d));
  return native ? *native : fs::path();
}

// Without files, each disk's list is cleared and only the settings are copied.
DiskConfig CDiskManager::ConfigCopy(bool withFiles) const {
  std::lock_guard lock(lock_);
  DiskConfig c;
  c.disks = disks_;
  c.circulation = circulation_;
  if (!withFiles)
    for (CDiskEntry& d : c.disks.disks()) d.files.clear();
  return c;
}

// Edited disks that exist live by name take over the live file lists and restart their cycle after
// the newest file. Disks absent from the edited list lose their entries here; their files are not
// touched.
void CDiskManager::ApplyConfig(DiskConfig edited) {
  Locked lock(*this);
  for (CDiskEntry& d : edited.disks.disks()) {
    if (CDiskEntry* live = disks_.Find(d.name)) {
      d.files = std::move(live->files);
      const CFileEntry* newest = d.files.Newest();
      d.startNumber = newest ? (newest->number + 1) % kRecordingNumbers : 0;
    }
  }
  disks_ = std::move(edited.disks);
  // The current disk may now be a different one, so the open file pair is dropped and reopened by
  // PrepareFile.
  CloseFiles();
  usedOnCurrent_ = 0;
  if (CDiskEntry* current = disks_.Current()) {
    usedOnCurrent_ = ActualSize(*current);
    const CFileEntry* newest = current->files.Newest();
    startNumber_ = newest ? (newest->number + 1) % kRecordingNumbers : 0;
    current->startNumber = startNumber_;
  }
  RecomputeCounters();
  // An empty list stops recording; any disk restarts it.
  stopped_ = disks_.empty();
  circulation_ = edited.circulation;
  SaveConfigOrTell();
}

}  // namespace qv::record
