/*
 * Keeps the player's selection and the search over its source, and makes a new search only when
 * the source changes. Before a search is dropped, searchReplacing lets views over its play lists
 * let go first. Messages go through the UI sink over the dialog parent, and engine text is queued
 * onto this object's thread.
 */
#include "player/ui/player_doc.h"

#include <QMetaObject>

#include "player/ui/log_config_dialog.h"

namespace qv::player::ui {

PlayerDoc::PlayerDoc(engine::Engine& engine, engine::Document& document, UiSink& sink)
    : engine_(engine), document_(document), sink_(sink) {}

PlayerDoc::~PlayerDoc() {
  // Gives views a last chance to release play windows over the search's lists before search_ is
  // destroyed with the object.
  if (search_) emit searchReplacing();
}

void PlayerDoc::Select(Selection selection) {
  // The source counts as the same only when it is non-null and the same pointer; selecting nothing
  // twice still counts as a change.
  const bool sameSource = selection.source && selection.source == selection_.source;
  if (!sameSource && search_) {
    emit searchReplacing();
    // Reset after the signal, so handlers can still reach the old search.
    search_.reset();
  }
  selection_ = std::move(selection);
  if (!sameSource && selection_.source) search_ = selection_.source->NewSearch(messageFn());
  emit selectionChanged();
}

void PlayerDoc::ApplySelectionToForm() {
  if (!search_) return;
  engine::SearchForm& form = search_->form();
  form.server = selection_.site;
  // When all sites are chosen (-1), the camera is forced to -1 too.
  form.camera = selection_.site >= 0 ? selection_.camera : -1;
}

QMessageBox::StandardButton PlayerDoc::Message(const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::Icon icon) {
  return sink_.ShowMessage(parent_, text, buttons, icon);
}

void PlayerDoc::SaveDocument() {
  if (auto saved = document_.Save(); !saved)
    Message("Cannot save " + QString::fromStdString(document_.cfgPath().string()) + ": " +
                QString::fromStdString(saved.error().message),
            QMessageBox::Ok, QMessageBox::Warning);
}

bool PlayerDoc::ConfigureLog(QWidget* parent) {
  CLogConfigDlg dialog(parent, document_.optionBits());
  if (!sink_.RunDialog(dialog)) return false;
  document_.SetOptionBits(dialog.bits());
  SaveDocument();
  emit optionBitsChanged(dialog.bits());
  return true;
}

engine::MessageFn PlayerDoc::messageFn() {
  // The document outlives every window and worker that may call this.
  return [this](std::string_view text) {
    const QString shown = QString::fromStdString(std::string(text));
    // Queued so the message box is shown on this object's thread; the text is copied into a
    // QString first because the string_view need not outlive the call.
    QMetaObject::invokeMethod(this, [this, shown] { Message(shown); }, Qt::QueuedConnection);
  };
}

}  // namespace qv::player::ui
