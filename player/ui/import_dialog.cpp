/*
 * Builds a form with a name field and a configuration-file field that has a Browse button; Browse
 * fills the file field from the sink's open-file prompt. OK passes both trimmed texts to the
 * document's ImportImageDb. On failure the error message is shown and the dialog stays open; on
 * success the returned index is stored and the dialog closes.
 */
#include "player/ui/import_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "player/ui/player_doc.h"

namespace qv::player::ui {

CImportDlg::CImportDlg(QWidget* parent, PlayerDoc& doc) : QDialog(parent), doc_(doc) {
  setWindowTitle("Import Image DB");
  auto* form = new QFormLayout(this);
  name_ = new QLineEdit(this);
  name_->setObjectName("name");
  cfg_ = new QLineEdit(this);
  cfg_->setObjectName("cfgFile");
  auto* browse = new QPushButton("Browse", this);
  browse->setObjectName("browse");
  auto* row = new QHBoxLayout;
  row->addWidget(cfg_);
  row->addWidget(browse);
  form->addRow("Name :", name_);
  form->addRow("Cfg file :", row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK goes to the overridden accept rather than QDialog::accept, so the import runs before the
  // dialog can close.
  connect(buttons, &QDialogButtonBox::accepted, this, &CImportDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, &CImportDlg::Browse);
  form->addRow(buttons);
}

void CImportDlg::Browse() {
  const QString chosen = doc_.sink().AskOpenFile(this, windowTitle(), QDir::currentPath(), engine::kImportFilter);
  // An empty answer leaves the field's current text as it was.
  if (!chosen.isEmpty()) cfg_->setText(chosen);
}

void CImportDlg::accept() {
  auto imported = doc_.document().ImportImageDb(doc_.engine(), name_->text().trimmed().toStdString(),
                                                cfg_->text().trimmed().toStdString());
  if (!imported) {
    doc_.Message(QString::fromStdString(imported.error().message));
    return;
  }
  index_ = *imported;
  QDialog::accept();
}

}  // namespace qv::player::ui
