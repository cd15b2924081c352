// "Import Image DB": names an image database (a folder configuration "rvs_qv.cfg" or ".nvc",
// chosen with "Browse") that becomes a local source under "Local Sites". OK checks the fields
// through the document and stays open with its message when one is wrong.
#pragma once

#include <QDialog>

class QLineEdit;

namespace qv::player::ui {

class PlayerDoc;

class CImportDlg : public QDialog {
  Q_OBJECT
 public:
  CImportDlg(QWidget* parent, PlayerDoc& doc);
  // The local index of the imported source (after the dialog was accepted), else -1.
  int importedIndex() const { return index_; }

 public slots:
  void accept() override;

 private:
  void Browse();

  PlayerDoc& doc_;
  QLineEdit* name_;
  QLineEdit* cfg_;
  int index_ = -1;
};

}  // namespace qv::player::ui
