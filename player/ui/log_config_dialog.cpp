/*
 * Shows one check box per log column, each tied to one bit of an option mask: box i starts checked
 * when bit i (value 1 << i) is set, and bits() rebuilds the mask from the boxes.
 */
#include "player/ui/log_config_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace qv::player::ui {

CLogConfigDlg::CLogConfigDlg(QWidget* parent, int32_t bits) : QDialog(parent) {
  setWindowTitle("Log Configuration");
  auto* layout = new QVBoxLayout(this);
  const char* texts[] = {"Time Column", "Server ID Column", "Camera ID Column", "Event Column"};
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] = new QCheckBox(texts[i], this);
    // For example, bits 5 (binary 0101) checks "Time Column" and "Camera ID Column"; any bits
    // above the four boxes are dropped by bits().
    boxes_[i]->setChecked(bits & (1 << i));
    layout->addWidget(boxes_[i]);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

int32_t CLogConfigDlg::bits() const {
  int32_t bits = 0;
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    if (boxes_[i]->isChecked()) bits |= 1 << i;
  return bits;
}

}  // namespace qv::player::ui
