/*
 * Implements the two keyed lists: CJpgmList keeps one disk's data files ordered oldest to newest
 * across the number wrap, and CDiskList keeps the disks with new ones at the front and the current
 * one at the back. Lookups and removals are linear scans by number or by name, and both lists
 * refuse an insert beyond their fixed maximum.
 */
#include "mirado/record/disk_lists.h"

#include <algorithm>

#include "common/recording_names.h"

namespace qv::record {

std::string_view DiskTypeName(uint32_t type) {
  switch (type) {
    case kDiskFloppy: return "Floppy";
    case kDiskHdd: return "HDD";
    case kDiskCd: return "CD";
    case kDiskRemote: return "REMOTE";
    default: return "UNKNOWN";
  }
}

bool CJpgmList::Insert(CFileEntry entry) {
  if (files_.size() >= kMaxFilesPerDisk) return false;
  const int key = entry.number;
  if (Find(key) != nullptr) return false;
  auto at = std::find_if(files_.begin(), files_.end(), [key](const CFileEntry& f) {
    // Steps from the new number forward to f's, modulo kRecordingNumbers; the second modulo keeps
    // a negative remainder in range. With 10000 numbers, inserting 9999 into a list holding 0
    // gives ahead = 1, so 9999 goes before 0.
    const int ahead = ((f.number - key) % kRecordingNumbers + kRecordingNumbers) % kRecordingNumbers;
    return ahead <= 5000;
  });
  files_.insert(at, std::move(entry));
  return true;
}

bool CJpgmList::Remove(int number) {
  const auto at = std::find_if(files_.begin(), files_.end(), [number](const CFileEntry& f) { return f.number == number; });
  if (at == files_.end()) return false;
  files_.erase(at);
  return true;
}

CFileEntry* CJpgmList::Find(int number) {
  const auto at = std::find_if(files_.begin(), files_.end(), [number](const CFileEntry& f) { return f.number == number; });
  return at == files_.end() ? nullptr : &*at;
}

bool CDiskEntry::SameSettings(const CDiskEntry& o) const {
  return name == o.name && type == o.type && writable == o.writable && driveSize == o.driveSize &&
         freeSize == o.freeSize && reserve == o.reserve && quota == o.quota;
}

CDiskEntry* CDiskList::AddFront(CDiskEntry entry) {
  if (disks_.size() >= kMaxDisks) return nullptr;
  // Keys count up from the front entry: with [5, 4] the new entry gets 6, and after 124 the next
  // key is 0.
  entry.key = disks_.empty() ? 0 : (disks_.front().key + 1) % kDiskKeys;
  disks_.insert(disks_.begin(), std::move(entry));
  return &disks_.front();
}

void CDiskList::RotateCurrentToFront() {
  if (disks_.size() < 2) return;
  // A middle of end() - 1 puts the last entry first and shifts the rest back: [A, B, C] becomes
  // [C, A, B], so B is current.
  std::rotate(disks_.begin(), disks_.end() - 1, disks_.end());
}

CDiskEntry* CDiskList::Find(std::string_view name) {
  const auto at = std::find_if(disks_.begin(), disks_.end(), [name](const CDiskEntry& d) { return d.name == name; });
  return at == disks_.end() ? nullptr : &*at;
}

bool CDiskList::Remove(std::string_view name) {
  const auto at = std::find_if(disks_.begin(), disks_.end(), [name](const CDiskEntry& d) { return d.name == name; });
  if (at == disks_.end()) return false;
  disks_.erase(at);
  return true;
}

}  // namespace qv::record
