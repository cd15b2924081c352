// "Image recording": the export of a period of a result row to an AVI file and its caption
// file. On opening, the first pass counts the frames of the period and, at the first one, asks
// for the file name (the save dialog) and the frame rate; "Recording" runs the second pass
// behind the progress bar; "Config" changes the frame rate and the codec, "Log Config" the
// caption parts, both before the second pass. Cancel stops a running pass (the dialog stays
// until it has ended and said so) or closes the dialog. The messages of a pass go through the
// sink when it ends: "Recording success.", "Recording fail." and the reasons.
//
// Threads: both passes run on a worker thread of the dialog and report through queued calls;
// the user-interface thread never waits for them. The destructor asks a running pass to stop
// and joins it (the sink's dialog loop has returned only after the pass ended).
#pragma once

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "player/engine/export.h"
#include "player/ui/codec_dialog.h"

class QGroupBox;
class QProgressBar;
class QPushButton;

namespace qv::player::ui {

class CPlayWnd;
class PlayerDoc;

class CExportDlg : public QDialog {
  Q_OBJECT
 public:
  enum class Phase { Opening, Ready, Recording, Done };

  // The export of `request` (server, camera, period; its rate, codec and caption parts are the
  // first settings) over the play lists of `search`. `window` is the row's play window: while it
  // plays at a paced speed the second pass keeps the frames' spacing, and when it is stopped or
  // closed the pass ends. The first pass starts once the dialog's loop runs.
  CExportDlg(QWidget* parent, PlayerDoc& doc, std::shared_ptr<engine::Search> search, engine::ExportRequest request,
             CPlayWnd* window);
  ~CExportDlg() override;

  Phase phase() const { return phase_; }
  // The group box's caption: the period, then the progress ("%s - %s frames").
  QString status() const;
  QProgressBar* progressBar() const { return progress_; }
  QPushButton* recordingButton() const { return recording_; }
  QPushButton* configButton() const { return config_; }
  QPushButton* logConfigButton() const { return logConfig_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  const CodecSettings& settings() const { return settings_; }

 public slots:
  // "Recording": the second pass.
  void StartRecording();
  // "Config": the frame rate and the codec.
  void Configure();
  // "Log Config": the caption parts (the document's column option bits).
  void ConfigureCaptions();
  // Cancel, Escape and closing: stops a running pass, else closes.
  void reject() override;

 signals:
  void phaseChanged(Phase phase);

 private:
  void BuildLayout();
  void RunFirstPass();
  std::string WaitForFileName();  // the worker
  void AskFileName();
  void OnPrepared(bool ok, int frames);
  void Progress(const engine::ExportProgress& progress);  // the worker
  void OnProgress();
  void OnRecorded();
  void Post(std::string_view message);  // the worker
  void ShowMessages();
  void WatchWindow();
  void SetPhase(Phase phase);
  void JoinWorker();

  PlayerDoc& doc_;
  std::shared_ptr<engine::Search> search_;  // kept for the passes
  engine::ExportRequest request_;
  QPointer<CPlayWnd> window_;
  bool windowPlayed_ = false;
  CodecSettings settings_;   // for the AVI file
  CodecSettings prepared_;   // what the file was made with
  int32_t preparedBits_ = 0;
  Phase phase_ = Phase::Opening;
  bool closeWhenPrepared_ = false;

  QGroupBox* group_;
  QProgressBar* progress_;
  QPushButton* recording_;
  QPushButton* config_;
  QPushButton* logConfig_;
  QPushButton* ok_;
  QPushButton* cancel_;

  // Between the user-interface thread and the worker.
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<std::string> fileName_;  // the save dialog's answer
  bool abandoned_ = false;               // no answer will come: the dialog goes
  std::vector<std::string> messages_;    // shown by a pass, not yet by the dialog
  engine::ExportProgress progressNow_;
  bool progressPosted_ = false;
  std::atomic<double> pacing_{0};
  std::stop_source stop_;

  std::unique_ptr<engine::ExportJob> job_;  // the worker's while a pass runs
  std::thread worker_;
};

}  // namespace qv::player::ui
