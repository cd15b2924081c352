/*
 * Holds the Disk Manager dialog's state. Open refuses while the manager is not initialised. The
 * dialog keeps the manager's configuration as unchanged_, an editable copy in edited_, and
 * installed_, the drives not yet enabled. Enable and Disable move drives between installed_ and
 * edited_ and save edited_ through SaveConfigCopy each time. Up and Down reorder without saving.
 * Ok renumbers keys and reports whether anything differs from unchanged_. Apply hands edited_ to
 * the manager, and Cancel saves the manager's ConfigCopy(true) instead.
 */
#include "mirado/record/disk_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/platform/unique_fd.h"

namespace qv::record {

namespace {

// 2^20 bytes.
constexpr uint64_t kMiB = 1048576;

std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

uint32_t TypeCode(platform::DriveType t) {
  switch (t) {
    case platform::DriveType::kRemovable: return kDiskFloppy;
    case platform::DriveType::kFixed: return kDiskHdd;
    case platform::DriveType::kCdRom: return kDiskCd;
    case platform::DriveType::kRemote: return kDiskRemote;
    default: return kDiskUnknown;
  }
}

}  // namespace

// For example, 1,610,612,736 bytes gives "1.50 GB" and 5,242,880 gives "5 MB". Anything at or
// above 2^50 gives the fixed "999.99TB".
std::string SizeText(uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (bytes >= (uint64_t{1} << 50)) return "999.99TB";
  if (bytes >= (uint64_t{1} << 40)) return Format("%.2f TB", b / static_cast<double>(uint64_t{1} << 40));
  if (bytes >= (uint64_t{1} << 30)) return Format("%.2f GB", b / static_cast<double>(uint64_t{1} << 30));
  if (bytes >= (uint64_t{1} << 20)) return Format("%.0f MB", b / static_cast<double>(uint64_t{1} << 20));
  return Format("%.0f KB", b / 1024.0);
}

std::optional<DiskManagerDialog> DiskManagerDialog::Open(CDiskManager& manager, platform::UiSink& ui) {
  if (!manager.IsInitialised()) {
    ui.ShowMessage(kMsgNotInitialised, "Disk Manager", platform::kMbOk | platform::kMbIconError);
    return std::nullopt;
  }
  return DiskManagerDialog(manager, ui);
}

DiskManagerDialog::DiskManagerDialog(CDiskManager& manager, platform::UiSink& ui)
    : manager_(&manager), ui_(&ui), unchanged_(manager.ConfigCopy(false)), edited_(unchanged_) {
  // Listing runs after edited_ is filled, so drives already in use are left out of installed_.
  ListInstalled();
}

void DiskManagerDialog::Message(std::string_view text) {
  ui_->ShowMessage(text, "Disk Manager", platform::kMbOk | platform::kMbIconWarning);
}

void DiskManagerDialog::SaveCopy(const DiskConfig& config) {
  if (auto saved = manager_->SaveConfigCopy(config); !saved)
    ui_->ShowMessage(std::string(kMsgConfigNotSaved) + ": " + saved.error().message, "Disk Manager",
                     platform::kMbOk | platform::kMbIconError);
}

void DiskManagerDialog::ListInstalled() {
  installed_.clear();
  const auto& drives = manager_->drives();
  for (const std::string& root : drives.DriveStrings()) {
    // A and B drives are skipped, along with drives already in edited_.
    if (root[0] < 'C' || IndexOf(root) >= 0) continue;
    InstalledDrive d;
    d.root = root;
    d.type = TypeCode(drives.TypeOf(root));
    if (auto space = drives.FreeSpace(root)) {
      d.driveSize = space->total;
      d.freeSize = space->freeToCaller;
    }
    // The default quota is free space minus 10 MiB, floored at 0. 100 MiB free gives 90 MiB.
    d.quota = d.freeSize - std::min(d.freeSize, 10 * kMiB);
    if (auto probe = drives.ToNative(root + "temp.tmp")) {
      // Writability is tested by creating temp.tmp at the drive's root and deleting it again.
      platform::UniqueFd fd(::open(probe->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      d.writable = fd.valid() ? 1 : 0;
      if (fd.valid()) ::unlink(probe->c_str());
    }
    installed_.push_back(d);
  }
}

InstalledDrive* DiskManagerDialog::FindInstalled(std::string_view root) {
  // The pointer into installed_ is valid only until ListInstalled or an erase.
  auto at = std::find_if(installed_.begin(), installed_.end(), [&](const InstalledDrive& d) { return d.root == root; });
  return at == installed_.end() ? nullptr : &*at;
}

int DiskManagerDialog::IndexOf(std::string_view root) const {
  const auto& v = edited_.disks.disks();
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i].name == root) return static_cast<int>(i);
  return -1;
}

std::vector<const CDiskEntry*> DiskManagerDialog::Enabled() const {
  std::vector<const CDiskEntry*> rows;
  const auto& v = edited_.disks.disks();
  // Rows come out in reverse vector order, matching the order written to the file. The pointers
  // are valid only until edited_ changes.
  for (auto it = v.rbegin(); it != v.rend(); ++it) rows.push_back(&*it);
  return rows;
}

std::string DiskManagerDialog::RowWarning(const CDiskEntry& disk) {
  // A read-only disk is reported before an unusable type.
  if (!disk.writable) return "Invalid Disk : This media has READONLY permission. So it could not be used";
  if (!CanRecord(disk.type)) return "Invalid Disk : This media could not be used for saving images";
  return {};
}

bool DiskManagerDialog::EditQuota(std::string_view root, std::string_view text) {
  InstalledDrive* d = FindInstalled(root);
  if (!d || !CanRecord(d->type)) return false;
  if (d->freeSize == 0) return Message("The disk having 0byte free space can't be used"), false;
  // Drives with 1 MiB or less free are rejected before the text is parsed.
  if (d->freeSize <= kMiB) return Message("This disk can't be used for recording because of few space"), false;
  const auto maxMb = static_cast<long long>(d->freeSize / kMiB);
  long long mb = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mb);
  // The whole text must be a number from 1 to free/MiB. With 500 MiB free, "200" sets 200 MiB,
  // while "200MB" and "0" fail. A failure resets the quota to 1 MiB.
  if (ec != std::errc() || end != text.data() + text.size() || mb < 1 || mb > maxMb) {
    char range[96];
    std::snprintf(range, sizeof range, "The range is from %d MB to %lld", 1, maxMb);
    Message("Invalid Value : '" + std::string(text) + "'\n" + range);
    d->quota = kMiB;
    return false;
  }
  d->quota = static_cast<uint64_t>(mb) * kMiB;
  return true;
}

bool DiskManagerDialog::Enable(std::string_view root) {
  InstalledDrive* d = FindInstalled(root);
  if (!d) return false;
  if (!d->writable) return Message("This media has READONLY permission. So it could not be used"), false;
  if (!CanRecord(d->type)) return Message("This media could not be used for saving images"), false;
  CDiskEntry e;
  e.name = d->root;
  e.type = d->type;
  e.driveSize = d->driveSize;
  e.freeSize = d->freeSize;
  // The quota is capped at free space. With 500 MiB free and a quota of 600 MiB, reserve becomes 0
  // and quota becomes 500 MiB.
  e.reserve = d->freeSize - std::min(d->quota, d->freeSize);
  e.quota = d->freeSize - e.reserve;
  e.writable = d->writable;
  // If AddFront refuses the entry, nothing changes.
  if (!edited_.disks.AddFront(std::move(e))) return false;
  // d is used here for the last time; the erase invalidates it.
  installed_.erase(installed_.begin() + (d - installed_.data()));
  SaveCopy(edited_);
  return true;
}

bool DiskManagerDialog::Disable(std::string_view root) {
  const int i = IndexOf(root);
  if (i < 0) return false;
  // A disk whose type cannot record cannot be disabled either.
  if (!CanRecord(edited_.disks.disks()[static_cast<std::size_t>(i)].type))
    return Message("This media could not be used for saving images"), false;
  edited_.disks.Remove(root);
  SaveCopy(edited_);
  // Rescanning puts the removed drive back among the installed drives.
  ListInstalled();
  return true;
}

// In order of use the vector runs backwards: "Up" moves a disk towards the back.
bool DiskManagerDialog::Up(std::string_view root) {
  const int i = IndexOf(root);
  auto& v = edited_.disks.disks();
  // The last vector element cannot move up.
  if (i < 0 || i + 1 >= static_cast<int>(v.size())) return false;
  std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(i) + 1]);
  return true;
}

bool DiskManagerDialog::Down(std::string_view root) {
  const int i = IndexOf(root);
  auto& v = edited_.disks.disks();
  // Index 0 cannot move down, and -1 means the drive is not in the list.
  if (i <= 0) return false;
  std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(i) - 1]);
  return true;
}

bool DiskManagerDialog::Ok(bool circulation) {
  edited_.circulation = circulation;
  auto& v = edited_.disks.disks();
  // Keys count from the back. With three disks, v[2] gets 0, v[1] gets 1 and v[0] gets 2.
  for (std::size_t i = 0; i < v.size(); ++i) v[v.size() - 1 - i].key = static_cast<int>(i);
  const auto& a = unchanged_.disks.disks();
  bool changed = a.size() != v.size() || unchanged_.circulation != circulation;
  // A change is found by a different disk count, a different circulation flag, or a position whose
  // SameSettings differs.
  for (std::size_t i = 0; !changed && i < v.size(); ++i) changed = !a[i].SameSettings(v[i]);
  return changed;
}

// Overwrites the copy that Enable and Disable saved with the manager's ConfigCopy(true).
void DiskManagerDialog::Cancel() { SaveCopy(manager_->ConfigCopy(true)); }

void DiskManagerDialog::Apply() {
  manager_->ApplyConfig(edited_);
  ui_->ShowMessage(kMsgConfigChanged, "Disk Manager", platform::kMbOk | platform::kMbIconInformation);
}

}  // namespace qv::record
