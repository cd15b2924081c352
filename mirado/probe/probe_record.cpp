/*
 * Runs a live session's pictures through the recording store and reports what was written. Start
 * opens the store for the session's server and gives each camera that has a pre-record queue its
 * own CRecordDecision, all sharing one settings object that holds a single default-constructed
 * condition. Deliver passes each frame to its camera's decision and prints status changes under a
 * mutex. ReleaseCamera drops one camera's decision. Finish stops the store, lists the folder,
 * reads each recording back and prints the manager's counters. Message boxes from the store go
 * through ProbeUiSink, which prints them and answers for the user.
 */
#include "mirado/probe/probe_record.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "common/platform/drive_map.h"
#include "common/platform/qv_home.h"
#include "common/platform/registry.h"
#include "common/platform/atomic_file.h"
#include "common/recording_names.h"
#include "mirado/record/recording_check.h"

namespace qv::probe {

namespace {

// The store's message boxes go to the error stream and take their default answer.
class ProbeUiSink final : public platform::UiSink {
 public:
  explicit ProbeUiSink(std::FILE* err) : err_(err) {}
  // Prints "caption: text" with %.*s because a string_view need not end in a NUL. It then returns
  // the style's default answer, so the store goes on as if the default button had been pressed.
  int ShowMessage(std::string_view text, std::string_view caption, unsigned style) override {
    std::fprintf(err_, "mirado-probe: %.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return platform::DefaultAnswer(style);
  }
  // Requests for a login, stream key or save-as name are all declined by returning nullopt.
  std::optional<platform::LoginAnswer> AskLogin(const platform::LoginRequest&) override { return std::nullopt; }
  std::optional<platform::StreamKeyAnswer> AskStreamKey(const platform::StreamKeyRequest&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskSaveAs(const platform::SaveAsRequest&) override { return std::nullopt; }

 private:
  std::FILE* err_;
};

}  // namespace

// The sink is built here, before Start hands *ui_ to the store, so the reference it holds stays
// valid as long as this object.
ProbeRecorder::ProbeRecorder(std::FILE* out, std::FILE* err)
    : out_(out), err_(err), ui_(std::make_unique<ProbeUiSink>(err)) {}

// Members are destroyed in reverse declaration order: decisions_ first, then db_, then ui_. Each
// decision therefore goes before the store it writes to, and the store before its UI sink.
ProbeRecorder::~ProbeRecorder() = default;

Result<void> ProbeRecorder::Start(net::CLiveSession& session, int serverIndex,
                                  const std::array<std::string, 6>& cameraNames) {
  // The recording folder's name comes from the server's serial number, so the session's
  // information must already be known.
  const auto serverFolder = ServerFolderFromSerial(session.info().serialNumber);
  if (!serverFolder)
    return MakeError(-1, "the server's serial number \"" + session.info().serialNumber +
                             "\" does not name a recording folder; check the server's network settings");
  const auto home = platform::QvHome();
  platform::Registry registry(home);
  // The control's registry key is made sure of before ControlConfigFolder reads the configuration
  // path from the registry.
  if (auto key = platform::EnsureControlKey(registry); !key) return key.error();
  auto drives = platform::DriveMap::Open(home);
  if (!drives) return MakeError(-1, "the drive map " + (home / "drives.ini").string() + " is unusable: " +
                                        drives.error().message + "; fix or remove it");
  auto folder = record::ControlConfigFolder(registry, *drives, home, serverIndex);
  if (!folder) return MakeError(-1, "registry value missing: " + folder.error().message);
  db_ = std::make_unique<record::CQViDB>(*drives, *ui_);
  // An already-open store maps to the control's "already connected" message. Any other failure
  // maps to the manager-problem message with the store's detail appended.
  if (auto started = db_->Init(*folder, *serverFolder, registry); !started) {
    if (started.error().code == record::kErrAlreadyOpen) return MakeError(-1, std::string(record::kMsgAlreadyConnected));
    return MakeError(-1, std::string(record::kMsgManagerProblem) + " (" + started.error().message + ")");
  }
  db_->SetNames(session.info().serverName, cameraNames);
  std::fprintf(out_, "recording to %s (configuration %s)\n", db_->CurrentFolder().c_str(),
               db_->configFile().c_str());
  record::RecordSettings always;
  always.conditions.push_back(record::CQvCondition{});
  // A camera without a pre-record queue keeps a null decision, so Deliver drops its frames.
  for (int i = 0; i < session.cameraCount(); ++i) {
    auto* queue = session.PreRecordQueue(i);
    if (!queue) continue;
    decisions_[static_cast<std::size_t>(i)] =
        std::make_unique<record::CRecordDecision>(i, session.pool(), *queue, *db_);
    decisions_[static_cast<std::size_t>(i)]->SetSettings(always);
  }
  return {};
}

void ProbeRecorder::Deliver(int camera, net::PoolBlock frame, std::size_t length) {
  // Out-of-range cameras and cameras without a decision, whether never started or already
  // released, are ignored.
  if (camera < 0 || camera >= 6 || !decisions_[static_cast<std::size_t>(camera)]) return;
  // The decision's schedule filters compare against local time. localtime_r is used because this
  // runs on worker threads.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const record::RecordStatus s = decisions_[static_cast<std::size_t>(camera)]->Decide(std::move(frame), length, local);
  // Only status changes are printed. The lock keeps lines from different cameras' threads from
  // interleaving. Cameras are shown 1-based.
  if (s.changed) {
    std::lock_guard lock(printMutex_);
    std::fprintf(out_, "camera %d status %s (state %d)\n", camera + 1, s.text.data(), s.state);
  }
}

void ProbeRecorder::ReleaseCamera(int camera) {
  // Destroying the decision is what gives its queued pictures back to the pool. This must happen
  // before the session's pre-record queue goes away.
  if (camera >= 0 && camera < 6) decisions_[static_cast<std::size_t>(camera)].reset();
}

bool ProbeRecorder::Finish() {
  // Returns false when Start never got as far as opening the store.
  if (!db_) return false;
  // The counters are read before StopRecording.
  const record::DiskCounters n = db_->Counters();
  db_->StopRecording();
  const auto folder = db_->CurrentFolder();
  std::fprintf(out_, "files in %s\n", folder.c_str());
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // With an error code, an unreadable or missing folder simply lists no files. The sort makes the
  // listing order stable.
  for (const auto& f : std::filesystem::directory_iterator(folder, ec)) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) std::fprintf(out_, "  %-14s %12ju bytes\n", f.filename().c_str(),
                                           static_cast<uintmax_t>(std::filesystem::file_size(f, ec)));
  // Read every pair back as a player would.
  for (const auto& f : files) {
    // Only .fjp files are checked, each with the .idx of the same stem. A pair missing either file
    // is skipped without a message.
    if (f.extension() != ".fjp") continue;
    auto data = platform::ReadWholeFile(f);
    auto index = platform::ReadWholeFile(std::filesystem::path(f).replace_extension(".idx"));
    if (!data || !index) continue;
    const auto check = record::CheckRecording(
        std::span(reinterpret_cast<const uint8_t*>(index->data()), index->size()),
        std::span(reinterpret_cast<const uint8_t*>(data->data()), data->size()));
    // When CheckRecording reports a problem, it is appended after ", ".
    std::fprintf(out_, "  %s: %zu index entries, %zu whole records%s%s\n", f.filename().c_str(), check.entries,
                 check.goodRecords, check.firstProblem.empty() ? "" : ", ", check.firstProblem.c_str());
  }
  std::fprintf(out_,
               "disk manager: disks %zu  capacity %ju  used %ju  used on current disk %ju  start number %d  "
               "stopped %s\nframes written %ju  refused %ju\n",
               n.disks, static_cast<uintmax_t>(n.capacity), static_cast<uintmax_t>(n.used),
               static_cast<uintmax_t>(n.usedOnCurrent), n.startNumber, n.stopped ? "yes" : "no",
               static_cast<uintmax_t>(n.framesWritten), static_cast<uintmax_t>(n.framesRefused));
  const std::string error = db_->LastErrorText();
  if (!error.empty()) std::fprintf(err_, "mirado-probe: last store error: %s\n", error.c_str());
  // The probe counts as recording only when at least one frame was written.
  return n.framesWritten > 0;
}

}  // namespace qv::probe
