// The disk manager's lists: the recording disks (CDiskList of CDiskEntry) and each disk's data
// files (CJpgmList of CFileEntry). Both are keyed lists with a fixed maximum that refuse an insert
// when full. They are guarded by the disk manager's lock, not by their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::record {

inline constexpr std::size_t kMaxFilesPerDisk = 2500;
inline constexpr std::size_t kMaxDisks = 28;
inline constexpr int kDiskKeys = 125;
inline constexpr std::size_t kFileNameMax = 255;

// Disk type codes as stored in the configuration file.
enum DiskType : uint32_t {
  kDiskFloppy = 0,   // removable
  kDiskHdd = 1,      // fixed
  kDiskCd = 2,
  kDiskRemote = 3,   // network
  kDiskUnknown = 4,  // unknown, no root folder, RAM disk
};
// "Floppy", "HDD", "CD", "REMOTE", "UNKNOWN".
std::string_view DiskTypeName(uint32_t type);
// Only fixed and network disks record.
inline bool CanRecord(uint32_t type) { return type == kDiskHdd || type == kDiskRemote; }

// One data file of a disk.
struct CFileEntry {
  std::string name;        // "REC_0042.fjp"
  uint32_t size = 0;       // bytes of the data file
  uint32_t counter1 = 0;   // reset to 0 by the writer, otherwise carried
  uint32_t counter2 = 0;
  int number = 0;          // the four digits of the name
  bool operator==(const CFileEntry&) const = default;
};

// The files of one disk, oldest first, newest last, across the wrap from 9999 to 0.
class CJpgmList {
 public:
  // Inserts before the first entry whose number lies 0 to 5000 steps ahead of the new one
  // (modulo 10000), else at the end. False when the list holds 2500 entries or the number is
  // already there.
  bool Insert(CFileEntry entry);
  // Removes the entry numbered `number`; false when there is none.
  bool Remove(int number);
  CFileEntry* Find(int number);
  const CFileEntry* Oldest() const { return files_.empty() ? nullptr : &files_.front(); }
  const CFileEntry* Newest() const { return files_.empty() ? nullptr : &files_.back(); }
  CFileEntry* Newest() { return files_.empty() ? nullptr : &files_.back(); }
  std::size_t size() const { return files_.size(); }
  bool empty() const { return files_.empty(); }
  void clear() { files_.clear(); }
  const std::vector<CFileEntry>& files() const { return files_; }
  std::vector<CFileEntry>& files() { return files_; }
  bool operator==(const CJpgmList&) const = default;

 private:
  std::vector<CFileEntry> files_;
};

// One recording disk.
struct CDiskEntry {
  std::string name;          // drive root, "C:\"
  uint32_t type = kDiskHdd;
  uint32_t reserved = 0;
  uint32_t writable = 1;     // result of the write test when added; 1 after loading
  uint64_t driveSize = 0;
  uint64_t freeSize = 0;
  uint64_t reserve = 0;      // bytes to leave free
  uint64_t quota = 0;        // free size - reserve: what recordings may take
  CJpgmList files;
  int32_t startNumber = 0;   // first file of the cycle that began when the disk became current
  int key = 0;               // 0 to 124

  // The dialog's comparison: name, type, writable flag, sizes, reserve and quota.
  bool SameSettings(const CDiskEntry& o) const;
};

// The recording disks in list order: new entries go to the front; the current disk is the last.
class CDiskList {
 public:
  // Adds at the front with key (first key + 1) modulo 125 (0 for an empty list). Null when the
  // list holds 28 disks.
  CDiskEntry* AddFront(CDiskEntry entry);
  CDiskEntry* Current() { return disks_.empty() ? nullptr : &disks_.back(); }
  const CDiskEntry* Current() const { return disks_.empty() ? nullptr : &disks_.back(); }
  // Moves the current (last) disk to the front; the one before it becomes current.
  void RotateCurrentToFront();
  CDiskEntry* Find(std::string_view name);
  bool Remove(std::string_view name);
  std::size_t size() const { return disks_.size(); }
  bool empty() const { return disks_.empty(); }
  void clear() { disks_.clear(); }
  // Front to back (the current disk last).
  const std::vector<CDiskEntry>& disks() const { return disks_; }
  std::vector<CDiskEntry>& disks() { return disks_; }

 private:
  std::vector<CDiskEntry> disks_;
};

}  // namespace qv::record
