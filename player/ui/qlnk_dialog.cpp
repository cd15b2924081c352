/*
 * Edits one relay host name in a single line edit with OK and Cancel; the caller reads relayHost()
 * once the dialog is accepted.
 */
#include "player/ui/qlnk_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace qv::player::ui {

CQlnkDlg::CQlnkDlg(QWidget* parent, const QString& relayHost) : QDialog(parent) {
  setWindowTitle("QLNK Configuration");
  auto* form = new QFormLayout(this);
  host_ = new QLineEdit(relayHost, this);
  host_->setObjectName("qlnkServer");
  form->addRow("QLNK Server :", host_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

// Trimmed, so surrounding spaces are dropped and input of only whitespace gives an empty string.
QString CQlnkDlg::relayHost() const { return host_->text().trimmed(); }

}  // namespace qv::player::ui
