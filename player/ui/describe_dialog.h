// "Describe the image information": two descriptions of at most 36 characters each, printed
// under the frame's texts. "Print" keeps them and prints; "Cancel" clears them.
#pragma once

#include <QDialog>

class QLineEdit;

namespace qv::player::ui {

class CDescribeDlg : public QDialog {
  Q_OBJECT
 public:
  CDescribeDlg(QWidget* parent, const QString& first, const QString& second);
  QString first() const;
  QString second() const;
  QLineEdit* firstEdit() const { return first_; }
  QLineEdit* secondEdit() const { return second_; }

 private:
  QLineEdit* first_;
  QLineEdit* second_;
};

}  // namespace qv::player::ui
