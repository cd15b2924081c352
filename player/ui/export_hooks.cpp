/*
 * Builds the ExportHooks the main frame uses: each hook is a lambda that captures the document
 * (and, for the range export, the play frame) by reference and calls one local function. StartAvi
 * asks for the frame rate through the sink's dialog loop before the window starts writing.
 * Snapshot asks for a path only when a frame is shown. ExportRange checks that the search it was
 * given is the document's shared one, then runs the export dialog modally over a shared owner of
 * it.
 */
#include "player/ui/export_hooks.h"

#include "player/engine/export.h"
#include "player/engine/play.h"
#include "player/ui/codec_dialog.h"
#include "player/ui/export_dialog.h"
#include "player/ui/m_play_wnd.h"
#include "player/ui/player_doc.h"

namespace qv::player::ui {
namespace {

// Save as with an AVI name: the frame rate (Cancel keeps 30 frames per second), then every
// frame the window shows goes into the file.
bool StartAvi(PlayerDoc& doc, QWidget* parent, engine::PlayWindow& window, const QString& path) {
  CCodecDlg rate(parent, "Frame Rate", {});
  // Either branch gives a full CodecSettings, so the rate, the codec and the document's current
  // caption bits all go to StartRecording, and its bool becomes the hook's result.
  const CodecSettings s = doc.sink().RunDialog(rate) ? rate.settings() : CodecSettings{};
  return window.StartRecording(path.toStdString(), {s.fps, s.codec, doc.document().optionBits()});
}

bool StopAvi(engine::PlayWindow& window) {
  // The state is read before StopRecording, so the result tells whether a recording was running at
  // the time of the call.
  const bool was = window.Recording().recording;
  window.StopRecording();
  return was;
}

// The shown frame as a JPEG file, named after its time and camera by default.
void Snapshot(PlayerDoc& doc, QWidget* parent, engine::PlayWindow& window, bool overlay) {
  const std::vector<uint8_t> record = window.CurrentRecord();
  // An empty record means no frame is shown, and the function returns before any dialog appears.
  if (record.empty()) return;
  const QString name = QString::fromStdString(engine::SnapshotName(record));
  const QString path = doc.sink().AskSaveFile(parent, "Snapshot", name, engine::kSnapshotFilter,
                                              engine::kSnapshotExtension);
  // An empty path ends the snapshot without taking or writing anything.
  if (path.isEmpty()) return;
  // Snapshot is called only after the save dialog returns. Its error and a write error each go to
  // a critical message box.
  auto bytes = window.Snapshot(overlay);
  if (!bytes) {
    doc.Message(QString::fromStdString(bytes.error().message), QMessageBox::Ok, QMessageBox::Critical);
    return;
  }
  if (auto written = engine::WriteSnapshot(path.toStdString(), *bytes); !written)
    doc.Message(QString::fromStdString(written.error().message), QMessageBox::Ok, QMessageBox::Critical);
}

void ExportRange(PlayerDoc& doc, CMPlayWnd& play, QWidget* parent, engine::Search& search,
                 engine::PlayWindow& window, int64_t start, int64_t end) {
  std::shared_ptr<engine::Search> held = doc.searchShared();  // kept while the passes run
  // The dialog needs a shared owner of the search for its passes. A search other than the
  // document's shared one returns without a dialog, since no owner of it could be held.
  if (held.get() != &search) return;
  engine::ExportRequest request;
  request.server = window.server();
  request.camera = window.camera();
  request.start = start;
  request.end = end;
  request.captionBits = doc.document().optionBits();
  // play.Window finds the row's play window by server and camera. RunDialog blocks until the
  // dialog ends, and the dialog's destructor joins a running pass before `held` is released.
  CExportDlg dialog(parent, doc, std::move(held), std::move(request), play.Window(window.server(), window.camera()));
  doc.sink().RunDialog(dialog);
}

}  // namespace

ExportHooks MakeExportHooks(PlayerDoc& doc, CMPlayWnd& play) {
  ExportHooks hooks;
  hooks.startAvi = [&doc](QWidget* parent, engine::PlayWindow& window, const QString& path) {
    return StartAvi(doc, parent, window, path);
  };
  // stopAvi needs no document, so the plain function is stored directly.
  hooks.stopAvi = StopAvi;
  hooks.snapshot = [&doc](QWidget* parent, engine::PlayWindow& window, bool overlay) {
    Snapshot(doc, parent, window, overlay);
  };
  hooks.exportRange = [&doc, &play](QWidget* parent, engine::Search& search, engine::PlayWindow& window, int64_t start,
                                    int64_t end) { ExportRange(doc, play, parent, search, window, start, end); };
  return hooks;
}

}  // namespace qv::player::ui
