/*
 * Lets the user narrow a result row's time range in two date-time edits and keeps the row's first
 * and last seconds for the check on OK. accept() is overridden so engine::CheckExportRange decides
 * whether the dialog may close.
 */
#include "player/ui/range_dialog.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>

#include "player/engine/search.h"
#include "player/ui/player_doc.h"

namespace qv::player::ui {

CRangeDlg::CRangeDlg(QWidget* parent, PlayerDoc& doc, int64_t rowFirst, int64_t rowLast)
    : QDialog(parent), doc_(doc), first_(rowFirst), last_(rowLast) {
  setWindowTitle("Recording Range");
  auto* form = new QFormLayout(this);
  // Epoch seconds become local date-times here, and start() and end() convert them back, in whole
  // seconds.
  start_ = new QDateTimeEdit(QDateTime::fromSecsSinceEpoch(rowFirst), this);
  end_ = new QDateTimeEdit(QDateTime::fromSecsSinceEpoch(rowLast), this);
  for (QDateTimeEdit* e : {start_, end_}) e->setDisplayFormat("MM-dd HH:mm:ss");
  form->addRow("Start time", start_);
  form->addRow("End time", end_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRangeDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

int64_t CRangeDlg::start() const { return start_->dateTime().toSecsSinceEpoch(); }
int64_t CRangeDlg::end() const { return end_->dateTime().toSecsSinceEpoch(); }

void CRangeDlg::accept() {
  // A non-empty string is the reason the range is refused; it is shown and the dialog stays open.
  const std::string wrong = engine::CheckExportRange(start(), end(), first_, last_);
  if (!wrong.empty()) {
    doc_.Message(QString::fromStdString(wrong), QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  QDialog::accept();
}

}  // namespace qv::player::ui
