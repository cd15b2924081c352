// The range of a result row to export: start and end ("MM-dd HH:mm:ss"), preset to the row's
// first and last time. OK checks the range and stays open with the message that says what is
// wrong.
#pragma once

#include <QDialog>

#include <cstdint>

class QDateTimeEdit;

namespace qv::player::ui {

class PlayerDoc;

class CRangeDlg : public QDialog {
  Q_OBJECT
 public:
  CRangeDlg(QWidget* parent, PlayerDoc& doc, int64_t rowFirst, int64_t rowLast);
  int64_t start() const;
  int64_t end() const;
  QDateTimeEdit* startEdit() const { return start_; }
  QDateTimeEdit* endEdit() const { return end_; }

 public slots:
  void accept() override;

 private:
  PlayerDoc& doc_;
  int64_t first_;
  int64_t last_;
  QDateTimeEdit* start_;
  QDateTimeEdit* end_;
};

}  // namespace qv::player::ui
