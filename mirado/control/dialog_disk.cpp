// The Disk Manager dialog over the disk manager's dialog logic (mirado/record/disk_dialog.h).
#include "mirado/control/dialog_loop.h"
#include "mirado/control/dialogs.h"
#include "mirado/control/main_frame.h"
#include "mirado/record/disk_dialog.h"

namespace qv::control {
namespace {

using nlohmann::json;

// One MiB in bytes; the model's MB figures divide by it with integer division, so a quota of
// 1572864 bytes shows as "1 MB" and quotaMb 1.
constexpr uint64_t kMiB = 1048576;

const char* TypeName(uint32_t type) {
  switch (type) {
    case record::kDiskFloppy: return "Floppy";
    case record::kDiskHdd: return "HDD";
    case record::kDiskCd: return "CD";
    case record::kDiskRemote: return "REMOTE";
    default: return "UNKNOWN";
  }
}

// Builds the JSON the face draws. It lists the installed drives with their sizes and quota in
// whole MB, and the enabled disks in the manager's order with a per-row warning. The circulation
// flag comes from the caller because the loop keeps the user's unconfirmed choice. For example,
// maxMb is the free space in whole MB, so 1.5 MiB free offers at most 1. A drive is marked
// editable when CanRecord accepts its type.
json DiskModel(const record::DiskManagerDialog& d, bool circulation) {
  json installed = json::array();
  for (const auto& drive : d.Installed()) {
    installed.push_back({{"root", drive.root},
                         {"type", TypeName(drive.type)},
                         {"driveSize", record::SizeText(drive.driveSize)},
                         {"freeSize", record::SizeText(drive.freeSize)},
                         {"quota", std::to_string(drive.quota / kMiB) + " MB"},
                         {"quotaMb", drive.quota / kMiB},
                         {"maxMb", drive.freeSize / kMiB},
                         {"editable", record::CanRecord(drive.type)}});
  }
  json enabled = json::array();
  for (const record::CDiskEntry* disk : d.Enabled())
    enabled.push_back({{"root", disk->name},
                       {"type", TypeName(disk->type)},
                       {"quota", record::SizeText(disk->quota)},
                       {"warning", record::DiskManagerDialog::RowWarning(*disk)}});
  return {{"installed", std::move(installed)}, {"enabled", std::move(enabled)}, {"circulation", circulation}};
}

}  // namespace

int CControlDialogs::DiskManager() {
  // The recorder or its disk manager may be absent; either case shows an error and returns 0
  // without opening a dialog.
  record::CDiskManager* manager = frame_.recorder() ? frame_.recorder()->DiskManager() : nullptr;
  if (!manager) {
    frame_.ui().ShowMessage(record::kMsgNotInitialised, "Disk Manager", platform::kMbOk | platform::kMbIconError);
    return 0;
  }
  // Open can refuse, and then no dialog is shown at all.
  auto d = record::DiskManagerDialog::Open(*manager, frame_.ui());
  if (!d) return 0;
  // The user's circulation choice lives here across round trips and reaches the manager only
  // through Ok on confirmation.
  bool circulation = d->circulation();
  DialogLoop dialog(frame_.dialogs(), "disk", std::string(kTitleDisk));
  for (;;) {
    // The model is rebuilt on every pass, so each edit made by the previous action shows in the
    // next round.
    const auto a = dialog.Show(DiskModel(*d, circulation));
    // A dismissed dialog or a missing face counts as a cancel, and Cancel is called on the dialog
    // logic before leaving.
    if (!a || a->action == "cancel") {
      d->Cancel();
      return 0;
    }
    // Only an answer that carries the key changes the choice; an answer without it keeps the
    // previous one.
    if (a->values.count("circulation")) circulation = a->Flag("circulation");
    // Value gives "" when the answer names no root; that text still goes to the handler.
    const std::string& root = a->Value("root");
    // Any other action falls through, and the loop shows the dialog again.
    if (a->action == "quota") d->EditQuota(root, a->Value("text"));
    else if (a->action == "enable") d->Enable(root);
    else if (a->action == "disable") d->Disable(root);
    else if (a->action == "up") d->Up(root);
    else if (a->action == "down") d->Down(root);
    else if (a->action == "ok") {
      // Confirmed: a change is applied (and announced); none leaves the manager as it is.
      if (d->Ok(circulation)) d->Apply();
      // Ok's result only decides whether Apply runs; an "ok" answer returns 1 either way.
      return 1;
    }
  }
}

}  // namespace qv::control
