#include "player/ui/export_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "player/ui/play_wnd.h"
#include "player/ui/player_doc.h"

namespace qv::player::ui {
namespace {

constexpr const char* kAviFilter = "AVI Files (*.avi)|*.avi||";

// The texts that close a pass are information; the rest say what failed (stop icon).
QMessageBox::Icon IconOf(const std::string& text) {
  for (const char* plain : {engine::kMsgRecordingSuccess, engine::kMsgRecordingFail, engine::kMsgCannotCreateAvi,
                            engine::kMsgNoSourceImage})
    if (text == plain) return QMessageBox::Information;
  return QMessageBox::Critical;
}

}  // namespace

CExportDlg::CExportDlg(QWidget* parent, PlayerDoc& doc, std::shared_ptr<engine::Search> search,
                       engine::ExportRequest request, CPlayWnd* window)
    : QDialog(parent), doc_(doc), search_(std::move(search)), request_(std::move(request)), window_(window) {
  setWindowTitle("Image recording");
  settings_ = prepared_ = {request_.fps, request_.codec};
  preparedBits_ = request_.captionBits;
  request_.pacingFactor = [this] { return pacing_.load(); };
  BuildLayout();
  connect(recording_, &QPushButton::clicked, this, &CExportDlg::StartRecording);
  connect(config_, &QPushButton::clicked, this, &CExportDlg::Configure);
  connect(logConfig_, &QPushButton::clicked, this, &CExportDlg::ConfigureCaptions);
  if (window_) {
    connect(window_, &CPlayWnd::commandRan, this, &CExportDlg::WatchWindow);
    connect(window_, &QObject::destroyed, this, &CExportDlg::WatchWindow, Qt::QueuedConnection);
  }
  SetPhase(Phase::Opening);
  // Once the dialog's loop runs: a dialog the sink declines starts nothing.
  QTimer::singleShot(0, this, &CExportDlg::RunFirstPass);
}

// The group box with the progress bar; beside it "Recording", "Config", "Log Config", OK and
// Cancel.
void CExportDlg::BuildLayout() {
  auto* layout = new QHBoxLayout(this);
  group_ = new QGroupBox(QString::fromStdString(engine::PeriodText(request_.start, request_.end)), this);
  auto* inside = new QVBoxLayout(group_);
  progress_ = new QProgressBar(group_);
  progress_->setRange(0, 0);  // counting
  progress_->setMinimumWidth(320);
  inside->addWidget(progress_);
  layout->addWidget(group_, 1);
  auto* side = new QVBoxLayout;
  recording_ = new QPushButton("Recording", this);
  config_ = new QPushButton("Config", this);
  config_->setToolTip("Frame rate and codec");
  logConfig_ = new QPushButton("Log Config", this);
  logConfig_->setToolTip("Change caption(log) config");
  for (QPushButton* b : {recording_, config_, logConfig_}) {
    b->setAutoDefault(false);
    side->addWidget(b);
  }
  side->addStretch(1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  side->addWidget(buttons);
  layout->addLayout(side);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CExportDlg::reject);
}

CExportDlg::~CExportDlg() {
  stop_.request_stop();
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  answered_.notify_all();
  JoinWorker();
}

QString CExportDlg::status() const { return group_->title(); }

void CExportDlg::JoinWorker() {
  // Called once the worker has posted its last call (or was told to stop): it is ending.
  if (worker_.joinable()) worker_.join();
}

void CExportDlg::SetPhase(Phase phase) {
  phase_ = phase;
  const bool ready = phase == Phase::Ready;
  recording_->setEnabled(ready);
  config_->setEnabled(ready);
  logConfig_->setEnabled(ready);
  ok_->setEnabled(phase == Phase::Done);
  cancel_->setEnabled(phase != Phase::Done);
  emit phaseChanged(phase);
}

// The worker: a message shown by the pass, kept until the pass ends.
void CExportDlg::Post(std::string_view message) {
  std::lock_guard lock(mutex_);
  messages_.emplace_back(message);
}

void CExportDlg::ShowMessages() {
  std::vector<std::string> messages;
  {
    std::lock_guard lock(mutex_);
    messages.swap(messages_);
  }
  for (const std::string& m : messages) doc_.Message(QString::fromStdString(m), QMessageBox::Ok, IconOf(m));
}

void CExportDlg::RunFirstPass() {
  worker_ = std::thread([this] {
    auto job = engine::ExportJob::Open(*search_, request_, [this](std::string_view m) { Post(m); });
    bool ok = false;
    int frames = 0;
    if (!job) {
      Post(job.error().message);
    } else {
      ok = (*job)->Prepare([this] { return WaitForFileName(); });
      frames = (*job)->result().framesFound;
      job_ = std::move(*job);
    }
    QMetaObject::invokeMethod(this, [this, ok, frames] { OnPrepared(ok, frames); }, Qt::QueuedConnection);
  });
}

// The worker, at the first frame of the period: the user-interface thread asks the user.
std::string CExportDlg::WaitForFileName() {
  QMetaObject::invokeMethod(this, &CExportDlg::AskFileName, Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [this] { return fileName_ || abandoned_; });
  return fileName_.value_or(std::string());
}

void CExportDlg::AskFileName() {
  // Cancelled while the pass was counting: no file is asked for.
  const QString path = closeWhenPrepared_ ? QString() : doc_.sink().AskSaveFile(this, "Save As", {}, kAviFilter, "avi");
  if (engine::HasAviExtension(path.toStdString())) {
    CCodecDlg rate(this, "Frame Rate", settings_);
    if (doc_.sink().RunDialog(rate)) settings_ = rate.settings();  // Cancel keeps 30 frames per second
  }
  {
    std::lock_guard lock(mutex_);
    fileName_ = path.toStdString();
  }
  answered_.notify_all();
}

void CExportDlg::OnPrepared(bool ok, int frames) {
  JoinWorker();
  ShowMessages();
  if (!ok || closeWhenPrepared_) {
    QDialog::reject();
    return;
  }
  progress_->setRange(0, frames);
  progress_->setValue(0);
  SetPhase(Phase::Ready);
}

void CExportDlg::StartRecording() {
  if (phase_ != Phase::Ready) return;
  SetPhase(Phase::Recording);
  windowPlayed_ = false;
  WatchWindow();
  const CodecSettings s = settings_;
  const int32_t bits = doc_.document().optionBits();
  const bool again = !(s == prepared_) || bits != preparedBits_;
  JoinWorker();
  worker_ = std::thread([this, s, bits, again, stop = stop_.get_token()] {
    // Other settings than the first pass's: the file is made again with them.
    const bool ready = !again || job_->Reconfigure(s.fps, s.codec, bits);
    if (ready)
      job_->Record([this](const engine::ExportProgress& p) { Progress(p); }, stop);
    else
      Post(engine::kMsgRecordingFail);
    QMetaObject::invokeMethod(this, &CExportDlg::OnRecorded, Qt::QueuedConnection);
  });
}

// The worker, after every frame: the newest progress, at most one call waiting.
void CExportDlg::Progress(const engine::ExportProgress& progress) {
  std::lock_guard lock(mutex_);
  progressNow_ = progress;
  if (progressPosted_) return;
  progressPosted_ = true;
  QMetaObject::invokeMethod(this, &CExportDlg::OnProgress, Qt::QueuedConnection);
}

void CExportDlg::OnProgress() {
  engine::ExportProgress p;
  {
    std::lock_guard lock(mutex_);
    p = progressNow_;
    progressPosted_ = false;
  }
  progress_->setRange(0, std::max(p.framesTotal, p.framesWritten));
  progress_->setValue(p.framesWritten);
  group_->setTitle(QString::fromStdString(p.status));
  WatchWindow();
}

void CExportDlg::OnRecorded() {
  JoinWorker();
  ShowMessages();
  SetPhase(Phase::Done);
}

// The row's play window: its speed paces the pass while it plays; stopping or closing it
// ends the pass.
void CExportDlg::WatchWindow() {
  if (phase_ != Phase::Recording) return;
  if (!window_) {
    pacing_ = 0;
    stop_.request_stop();
    return;
  }
  const engine::PlayStatus s = window_->window().Status();
  pacing_ = engine::PacingFactor(s);
  if (s.state >= engine::kStateForward)
    windowPlayed_ = true;
  else if (windowPlayed_)
    stop_.request_stop();
}

void CExportDlg::Configure() {
  if (phase_ != Phase::Ready) return;
  CCodecDlg dialog(this, "Configure Codec", settings_);
  if (doc_.sink().RunDialog(dialog)) settings_ = dialog.settings();
}

void CExportDlg::ConfigureCaptions() {
  if (phase_ == Phase::Ready) doc_.ConfigureLog(this);
}

void CExportDlg::reject() {
  switch (phase_) {
    case Phase::Opening:
      closeWhenPrepared_ = true;  // the first pass ends on its own; then the dialog goes
      cancel_->setEnabled(false);
      return;
    case Phase::Recording:
      stop_.request_stop();
      cancel_->setEnabled(false);
      return;
    case Phase::Ready:
    case Phase::Done: QDialog::reject(); return;
  }
}

}  // namespace qv::player::ui
