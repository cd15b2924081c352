// The local recording store of one control: the disk manager (CDiskManager) that keeps the
// recording disks with their quotas and file lists, counts the space recordings use, deletes the
// oldest files and moves on to the next disk, and its frame writer (CQViDB) that appends each
// frame to REC_nnnn.fjp and its 20-byte entry to REC_nnnn.idx on the current disk.
//
// Paths keep their drive-letter form ("C:\Storage\0000df\REC_0042.fjp") inside; the DriveMap
// alone turns them into native ones. Files are unbuffered: a record is on disk (in the kernel)
// when RecordFrame returns, and a crash loses at most the record being written.
//
// Threads: Init, RecordFrame, StopRecording, the dialog's ConfigCopy/ApplyConfig/SaveConfigCopy
// and the getters take the manager lock themselves, so the worker thread of the camera windows,
// the user-interface thread (dialog, stop) and a probe may call them concurrently. The steps of
// the algorithms (EnsureSpace, SwitchDisk, AddUsed, AddCapacity, SaveConfig) and the virtual file
// operations (OpenFiles ... VerifyIdx) expect the caller to hold the lock (or to be the only
// thread, as in tests); they are public for the subclass's and the tests' sake. A message box
// asked for while the lock is held is shown once it is released: nobody waits for an answer
// with the recording stopped behind it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/platform/drive_map.h"
#include "common/platform/registry.h"
#include "common/platform/ui_sink.h"
#include "common/platform/unique_fd.h"
#include "common/result.h"
#include "mirado/record/disk_config.h"
#include "mirado/record/disk_lists.h"
#include "mirado/record/record_decision.h"

namespace qv::record {

inline constexpr uint32_t kMaxFileSize = 629145600;  // 600 MiB
inline constexpr int kErrAlreadyOpen = -5;           // another control records this server

// Messages of the store, used exactly as they stand.
inline constexpr std::string_view kMsgVerifyIdx = "Verify IDX";
inline constexpr std::string_view kMsgVerifyIdxError = "Error in CQViDB::VerifyIdx()";
inline constexpr std::string_view kMsgChangeDisk = "\r\nThe Disk Manager change another disk for recording";
inline constexpr std::string_view kMsgInvalidUsed = "Invalid Delta Value of Used Size";
inline constexpr std::string_view kMsgInvalidTotal = "Invalid Delta Value of Total Size";
inline constexpr std::string_view kMsgNoDefaultDisk =
    "C: Drive is not a local HDD. \n\nOr you don't have write permission on it.\n\n\nSo you have to insert other "
    "drive instead of C: to record.";
inline constexpr std::string_view kMsgAlreadyConnected = "You have already connected this server.";
inline constexpr std::string_view kMsgManagerProblem = "Disk Manager has problem. Remove all configuration files.";
inline constexpr std::string_view kMsgConfigNotSaved = "The disk configuration could not be saved";

// The configuration folder of a control: the registry value "Path - Config" followed by "-" and
// the module number (0 to 15). A drive-letter value goes through `drives`, an absolute native
// one is taken as it is, and a relative one lies under `home`. kErrNotFound (message: the value's
// name) when the value is missing.
Result<std::filesystem::path> ControlConfigFolder(const platform::Registry& registry, const platform::DriveMap& drives,
                                                  const std::filesystem::path& home, int moduleNumber);

// Counters for reports and tests; a consistent copy taken under the lock.
struct DiskCounters {
  uint64_t capacity = 0;       // sum of the quotas
  uint64_t used = 0;           // data and index files of all disks
  uint64_t usedOnCurrent = 0;  // data and index files of the current disk
  int32_t startNumber = -1;
  bool initialised = false;
  bool stopped = false;
  bool writeError = false;
  std::size_t disks = 0;
  uint64_t framesWritten = 0;  // since Init
  uint64_t framesRefused = 0;  // RecordFrame calls that wrote nothing whole
};

class CDiskManager {
 public:
  // `drives` is the drive map in force; `ui` shows the message boxes (it outlives the manager).
  CDiskManager(platform::DriveMap drives, platform::UiSink& ui);
  virtual ~CDiskManager();
  CDiskManager(const CDiskManager&) = delete;
  CDiskManager& operator=(const CDiskManager&) = delete;

  // Start-up: creates the native `configFolder` when missing, takes the server's lock there
  // (kErrAlreadyOpen when another control holds it), reads "Path - Storage" from `registry`,
  // loads "<serverFolder>.dcf" (a damaged file is reported, kept as ".dcf.bad" and replaced by an
  // empty configuration), recomputes the counters, offers drive C on a first start, and saves.
  // On failure the manager stays uninitialised and never records. UI thread.
  Result<void> Init(const std::filesystem::path& configFolder, std::string_view serverFolder,
                    const platform::Registry& registry);

  // Space check before a frame (caller holds the lock): true when the frame may be written.
  bool EnsureSpace();
  // Moves the current disk to the front; true when recording stopped (caller holds the lock).
  bool SwitchDisk();
  // Signed updates of the counters; a change that would make one negative is refused with its
  // message (false, nothing changed). Caller holds the lock.
  bool AddUsed(int64_t delta);
  bool AddCapacity(int64_t delta);
  // Writes the configuration file (through a temporary file and a rename). Caller holds the lock.
  Result<void> SaveConfig();
  // Sets stopped, waits for a frame in progress (by taking the lock it holds while written),
  // closes the file pair and saves; a failed save is shown. Any thread.
  void StopRecording();

  // The virtual file operations, in slot order. Caller holds the lock.
  virtual bool OpenFiles(const std::string& dataPath, char mode);
  virtual void CloseFiles();
  CFileEntry* NewFile(CDiskEntry& disk, int number);
  virtual void DeleteOldestFile(CDiskEntry& disk);
  virtual bool Write(const uint8_t* data, std::size_t size) { return WriteBytes(data, size); }
  virtual uint64_t GetIndexLength(const std::string& dataPath);
  virtual int VerifyIdx() { return 0; }

  // Appends to the open data file and adds its growth to the counters. Caller holds the lock.
  bool WriteBytes(const uint8_t* data, std::size_t size);

  // The dialog's view and its apply step; see disk_dialog.h. Any thread.
  DiskConfig ConfigCopy(bool withFiles) const;
  void ApplyConfig(DiskConfig edited);
  // Saves `config` (the dialog's edited copy) as the configuration file; disks that are live keep
  // their file lists in it. Any thread.
  Result<void> SaveConfigCopy(const DiskConfig& config);

  // Any thread.
  bool IsStopped() const { return stopped_; }
  // True when no thread holds the manager lock at this moment: a check for another thread
  // (the holder itself must not call it).
  bool LockIsFree() const;
  bool IsInitialised() const { return initialised_; }
  bool DiskListEmpty() const;
  DiskCounters Counters() const;
  std::string LastErrorText() const;
  // The native folder of the current disk's recordings; empty when there is no disk.
  std::filesystem::path CurrentFolder() const;
  const platform::DriveMap& drives() const { return drives_; }
  const std::filesystem::path& configFile() const { return configFile_; }
  // Tests make files rotate early with a small maximum.
  void SetMaxFileSize(uint32_t bytes) { maxFileSize_ = bytes; }

  // Drive-letter paths of a disk's folder and files.
  std::string DiskFolder(const CDiskEntry& disk) const;
  std::string DataPath(const CDiskEntry& disk, int number) const;

 protected:
  // Prepare file: makes sure the newest file of the current disk is open for appending.
  bool PrepareFile();
  bool CreateFolders(const CDiskEntry& disk);
  // Sets the last error from `errnum` and `path`; write-protect and access errors set the
  // write-error flag. Returns the text.
  const std::string& ComposeError(int errnum, std::string_view path);
  // Logs `text` and shows it in a message box ("Disk Manager", OK), after the lock is released
  // when this thread holds it.
  void ShowError(std::string_view text);
  void Tell(std::string_view text, unsigned style);
  // SaveConfig, showing a failure. Caller holds the lock.
  void SaveConfigOrTell();

  // The manager lock for the operations that may show messages: they are queued while it is
  // held and shown, in order, once it is released.
  class Locked {
   public:
    explicit Locked(CDiskManager& manager);
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    CDiskManager& m_;
    std::unique_lock<std::mutex> lock_;
  };
  uint64_t ActualSize(CDiskEntry& disk);
  void RecomputeCounters();
  void OfferDefaultDisk();
  CDiskEntry* AddDisk(CDiskList& list, uint32_t type, std::string name, uint64_t driveSize, uint64_t freeSize,
                      uint64_t reserve, uint32_t writable);
  Result<std::filesystem::path> Native(std::string_view windowsPath) const;

  mutable std::mutex lock_;
  std::atomic<std::thread::id> holder_{};  // the thread inside a Locked scope, if any
  struct QueuedMessage {
    std::string text;
    unsigned style = 0;
  };
  std::vector<QueuedMessage> queued_;  // guarded by lock_
  platform::DriveMap drives_;
  platform::UiSink& ui_;
  Logger log_{"disk"};
  CDiskList disks_;
  std::string storagePath_;   // "Path - Storage" + "\" + server folder
  std::filesystem::path configFile_;
  platform::UniqueFd configLock_;
  int32_t startNumber_ = -1;
  bool circulation_ = false;
  std::atomic<bool> initialised_{false};
  uint64_t capacity_ = 0;
  uint64_t used_ = 0;
  platform::UniqueFd dataFd_;
  int openNumber_ = -1;        // number of the open data file, -1 when closed
  uint64_t usedOnCurrent_ = 0;
  uint32_t maxFileSize_ = kMaxFileSize;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> busy_{false};
  bool writeError_ = false;
  int lastError_ = 0;
  std::string lastErrorText_;
  uint64_t framesWritten_ = 0;
  uint64_t framesRefused_ = 0;
};

// The manager with the frame writer: index files as well as data files.
class CQViDB final : public CDiskManager, public FrameRecorder {
 public:
  using CDiskManager::CDiskManager;
  ~CQViDB() override;

  // The server name and the camera names (index 0-5) written into name blocks of frames that do
  // not carry them. Texts longer than 21 characters are cut. Call before recording starts.
  void SetNames(std::string_view serverName, const std::array<std::string, 6>& cameraNames);

  // FrameRecorder: completes the header (name blocks, lengths, flags), then under the lock runs
  // the space check, prepares the file and writes. `length` is the number of valid bytes at
  // `frame`; a record whose header or total length does not fit them is refused. Any thread.
  bool RecordFrame(uint8_t* frame, std::size_t length, int cameraIndex) override;
  bool HasDiskSpace() const override { return !stopped_ && !DiskListEmpty(); }

  bool OpenFiles(const std::string& dataPath, char mode) override;
  void CloseFiles() override;
  void DeleteOldestFile(CDiskEntry& disk) override;
  uint64_t GetIndexLength(const std::string& dataPath) override;
  int VerifyIdx() override;

  // Appends one record (with the name blocks whose first byte is not 0) and its index entry.
  // Caller holds the lock.
  bool WriteFrame(const std::array<uint8_t, 24>& serverBlock, const std::array<uint8_t, 24>& cameraBlock,
                  const uint8_t* frame);

 private:
  // Cuts a native index to whole entries (creating it when missing).
  bool VerifyIndexFile(const std::filesystem::path& nativeIndex);

  platform::UniqueFd idxFd_;
  std::string idxPath_;       // drive-letter form
  uint64_t idxLength_ = 0;
  std::string serverName_;
  std::array<std::string, 6> cameraNames_;
};

}  // namespace qv::record
