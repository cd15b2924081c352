// "QLNK Configuration": the host of the relay that finds recording servers by device id.
#pragma once

#include <QDialog>

class QLineEdit;

namespace qv::player::ui {

class CQlnkDlg : public QDialog {
  Q_OBJECT
 public:
  CQlnkDlg(QWidget* parent, const QString& relayHost);
  QString relayHost() const;

 private:
  QLineEdit* host_;
};

}  // namespace qv::player::ui
