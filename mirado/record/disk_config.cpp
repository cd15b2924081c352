/*
 * Converts the disk configuration to and from its archive bytes. EncodeDiskConfig writes the
 * version, a counted CDiskList of CDiskEntry objects (walking the vector from its back), each with
 * a counted CJpgmList of CFileEntry objects, then the circulation flag. DecodeDiskConfig reads the
 * same sequence and checks each value as it goes, stopping at the first fault. ReadDisk adds each
 * disk with AddFront. Each read failure carries the reader's message and becomes kErrFormat.
 */
#include "mirado/record/disk_config.h"

#include <algorithm>
#include <cctype>

#include "common/platform/platform_error.h"
#include "common/recording_names.h"
#include "common/archive.h"

namespace qv::record {
namespace {

constexpr uint16_t kSchema = 1;
// A CFileEntry object holds at least a class reference and its 268 bytes of data.
constexpr std::size_t kMinFileEntryBytes = 2 + kStoredFileNameSize + 12;
// A CDiskEntry object: reference, 4 + 4 + 4 + 32 + 4 bytes, and the list's reference and count.
constexpr std::size_t kMinDiskEntryBytes = 2 + 48 + 2 + 4;

// The field order must match ReadDisk exactly. writable is not stored, and a file's number is not
// stored either; it is recovered from the name.
void WriteDisk(ArchiveWriter& w, const CDiskEntry& d) {
  w.BeginObject("CDiskEntry", kSchema);
  w.FixedText(d.name, kStoredDiskNameSize);
  w.U32(d.type);
  w.U32(d.reserved);
  w.U64(d.driveSize);
  w.U64(d.freeSize);
  w.U64(d.reserve);
  w.U64(d.quota);
  w.I32(d.startNumber);
  w.BeginObject("CJpgmList", kSchema);
  w.U32(static_cast<uint32_t>(d.files.size()));
  for (const CFileEntry& f : d.files.files()) {
    w.BeginObject("CFileEntry", kSchema);
    w.FixedText(f.name, kStoredFileNameSize);
    w.U32(f.size);
    w.U32(f.counter1);
    w.U32(f.counter2);
  }
}

bool IsDriveRoot(const std::string& name) {
  // Accepts exactly "X:\" with any letter, upper or lower case.
  return name.size() == 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' && name[2] == '\\';
}

bool ReadFile(ArchiveReader& r, CJpgmList& files) {
  CFileEntry f;
  if (!r.BeginObject("CFileEntry", kSchema) || !r.FixedText(f.name, kStoredFileNameSize) || !r.U32(f.size) ||
      !r.U32(f.counter1) || !r.U32(f.counter2))
    return false;
  const auto number = ParseRecordingNumber(f.name);
  // The name must be 12 characters, end in ".fjp" and parse as a recording number, for example
  // "REC_0001.fjp". The quoted name is cut to 40 characters.
  if (!number || f.name.size() != 12 || f.name.substr(8) != ".fjp")
    return r.Fail("file entry \"" + f.name.substr(0, 40) + "\" is not a recording name");
  f.number = *number;
  // A second entry that Insert rejects as a duplicate fails the whole file.
  if (!files.Insert(std::move(f))) return r.Fail("duplicate file entry REC_" + std::to_string(*number));
  return true;
}

bool ReadDisk(ArchiveReader& r, CDiskList& disks) {
  CDiskEntry d;
  if (!r.BeginObject("CDiskEntry", kSchema) || !r.FixedText(d.name, kStoredDiskNameSize) || !r.U32(d.type) ||
      !r.U32(d.reserved) || !r.U64(d.driveSize) || !r.U64(d.freeSize) || !r.U64(d.reserve) || !r.U64(d.quota) ||
      !r.I32(d.startNumber))
    return false;
  if (!IsDriveRoot(d.name)) return r.Fail("disk name \"" + d.name + "\" is not a drive root");
  // Uppercasing happens before the duplicate check, so "c:\" and "C:\" count as the same disk.
  d.name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(d.name[0])));
  if (d.type > kDiskUnknown) return r.Fail("disk type " + std::to_string(d.type));
  if (disks.Find(d.name) != nullptr) return r.Fail("disk " + d.name + " listed twice");
  // Writability is not in the file, so every loaded disk is taken as writable.
  d.writable = 1;
  uint32_t count = 0;
  // Files are limited to kMaxFilesPerDisk, and to what the remaining bytes can hold.
  if (!r.BeginObject("CJpgmList", kSchema) || !r.Count(count, kMaxFilesPerDisk, kMinFileEntryBytes, "file")) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!ReadFile(r, d.files)) return false;
  disks.AddFront(std::move(d));
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeDiskConfig(const DiskConfig& config) {
  ArchiveWriter w;
  w.U32(kDiskConfigVersion);
  w.BeginObject("CDiskList", kSchema);
  const auto& disks = config.disks.disks();
  w.U32(static_cast<uint32_t>(disks.size()));
  // Walking backwards puts the last vector element first in the file.
  for (auto it = disks.rbegin(); it != disks.rend(); ++it) WriteDisk(w, *it);  // current first
  w.U32(config.circulation ? 1 : 0);
  return w.bytes();
}

Result<DiskConfig> DecodeDiskConfig(std::span<const uint8_t> bytes) {
  ArchiveReader r(bytes);
  DiskConfig config;
  uint32_t version = 0, count = 0, circulation = 0;
  if (!r.U32(version)) return MakeError(platform::kErrFormat, r.error());
  if (version != kDiskConfigVersion)
    return MakeError(platform::kErrFormat, "version " + std::to_string(version) + " (expected 2)");
  if (!r.BeginObject("CDiskList", kSchema) || !r.Count(count, kMaxDisks, kMinDiskEntryBytes, "disk"))
    return MakeError(platform::kErrFormat, r.error());
  for (uint32_t i = 0; i < count; ++i)
    if (!ReadDisk(r, config.disks)) return MakeError(platform::kErrFormat, r.error());
  // Any nonzero circulation value reads as true.
  if (!r.U32(circulation)) return MakeError(platform::kErrFormat, r.error());
  config.circulation = circulation != 0;
  return config;
}

}  // namespace qv::record
