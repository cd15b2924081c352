// "Log Configuration": which columns of the event log list (and of an export's captions) are
// shown: "Time Column", "Server ID Column", "Camera ID Column", "Event Column".
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;

namespace qv::player::ui {

class CLogConfigDlg : public QDialog {
  Q_OBJECT
 public:
  CLogConfigDlg(QWidget* parent, int32_t bits);
  int32_t bits() const;
  QCheckBox* box(int bit) const { return boxes_[static_cast<std::size_t>(bit)]; }

 private:
  std::array<QCheckBox*, 4> boxes_{};
};

}  // namespace qv::player::ui
