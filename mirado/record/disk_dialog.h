// The "Disk Manager" dialog's logic without a user interface: the installed drives with their
// proposed quotas, the enabled disks in order of use, quota edits with their checks, the "=>",
// "<=", "Up", "Down" and "OK" buttons, and applying a confirmed change to the live manager.
// The dialog works on copies; only Apply takes the manager's lock. User-interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/ui_sink.h"
#include "common/result.h"
#include "mirado/record/disk_manager.h"

namespace qv::record {

// "999.99TB", "%.2f TB", "%.2f GB", "%.0f MB" or "%.0f KB" by the size. Pure function.
std::string SizeText(uint64_t bytes);

inline constexpr std::string_view kMsgNotInitialised = "Disk Manager could not be initialize.";
inline constexpr std::string_view kMsgConfigChanged =
    "Disk configuration has been changed.\n\nAll FJP files recorded before will be deleted as recording is "
    "progressing.\n\nPlease backup to other folder if you need.";

struct InstalledDrive {
  std::string root;  // "D:\"
  uint32_t type = kDiskUnknown;
  uint64_t driveSize = 0;
  uint64_t freeSize = 0;
  uint64_t quota = 0;      // proposed: free - min(free, 10 MiB), or as edited
  uint32_t writable = 0;   // the write test ("temp.tmp" in the root)
};

class DiskManagerDialog {
 public:
  // nullopt, after showing "Disk Manager could not be initialize.", when `manager` is not
  // initialised. `manager` and `ui` outlive the dialog.
  static std::optional<DiskManagerDialog> Open(CDiskManager& manager, platform::UiSink& ui);

  // Drives from C: on, except those enabled, measured now.
  const std::vector<InstalledDrive>& Installed() const { return installed_; }
  // The edited disks in order of use, the current disk first.
  std::vector<const CDiskEntry*> Enabled() const;
  // The warning of an enabled row, empty when the disk can record.
  static std::string RowWarning(const CDiskEntry& disk);

  // Edits the quota of an installed HDD or REMOTE drive from the text typed in whole MB.
  // Refusals are shown with the fixed messages; false then (a bad number resets it to 1 MB).
  bool EditQuota(std::string_view root, std::string_view text);
  // "=>": enables an installed drive (saved at once; a failed save is shown). False with a
  // message when refused.
  bool Enable(std::string_view root);
  // "<=": removes an enabled disk (saved at once; a failed save is shown). False with a message
  // when refused.
  bool Disable(std::string_view root);
  // "Up" / "Down" in order of use. False when there is no neighbour.
  bool Up(std::string_view root);
  bool Down(std::string_view root);
  // "OK": takes the check box, renumbers the keys 0, 1, 2 in order of use and reports whether
  // anything differs from the live configuration.
  bool Ok(bool circulation);
  // Applies the edited configuration to the manager under its lock and shows the change message.
  void Apply();
  // "Cancel": the configuration file describes the live configuration again (a failed save is
  // shown).
  void Cancel();

  bool circulation() const { return edited_.circulation; }
  const DiskConfig& edited() const { return edited_; }

 private:
  DiskManagerDialog(CDiskManager& manager, platform::UiSink& ui);
  void ListInstalled();
  InstalledDrive* FindInstalled(std::string_view root);
  void Message(std::string_view text);
  // Saves `config` as the configuration file; a failure is shown.
  void SaveCopy(const DiskConfig& config);
  // Index in the vector (front..back) of an enabled disk, or -1.
  int IndexOf(std::string_view root) const;

  CDiskManager* manager_;
  platform::UiSink* ui_;
  DiskConfig unchanged_;
  DiskConfig edited_;
  std::vector<InstalledDrive> installed_;
};

}  // namespace qv::record
