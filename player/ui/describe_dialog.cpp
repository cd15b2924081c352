/*
 * Builds the two-line description dialog: both edits start from the given texts and are capped at
 * engine::kDescriptionMax characters, and first() and second() read them back after it closes.
 */
#include "player/ui/describe_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "player/engine/print_text.h"

namespace qv::player::ui {

CDescribeDlg::CDescribeDlg(QWidget* parent, const QString& first, const QString& second) : QDialog(parent) {
  setWindowTitle("Describe the image information");
  auto* form = new QFormLayout(this);
  first_ = new QLineEdit(this);
  second_ = new QLineEdit(this);
  for (QLineEdit* e : {first_, second_}) e->setMaxLength(engine::kDescriptionMax);
  first_->setText(first);
  second_->setText(second);
  first_->setAccessibleName("Description 1");
  second_->setAccessibleName("Description 2");
  form->addRow("Description :", first_);
  form->addRow("Description :", second_);
  auto* buttons = new QDialogButtonBox(this);
  // Print takes the accept role, so it closes the dialog through accept just as OK would.
  buttons->addButton("Print", QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

QString CDescribeDlg::first() const { return first_->text(); }
QString CDescribeDlg::second() const { return second_->text(); }

}  // namespace qv::player::ui
