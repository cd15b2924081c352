// The event log list: the newest 30 events met while playing forward, one row each with the
// columns "Time", "Server", "Camera" and "Event" (texts made on demand from the records), the
// columns chosen by the document's option bits through the "Log Configuration" dialog.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <cstdint>
#include <vector>

namespace qv::player::ui {

class PlayerDoc;

class LogModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetRecords(std::vector<std::vector<uint8_t>> records);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<std::vector<uint8_t>> records_;
};

class CLogView : public QTableView {
  Q_OBJECT
 public:
  CLogView(PlayerDoc& doc, QWidget* parent);
  LogModel& model() { return model_; }
  // The text of a cell (row, column 0-3) as the list shows it.
  QString Cell(int row, int column) const;

 public slots:
  void SetRecords(std::vector<std::vector<uint8_t>> records);
  // Column widths from the document's option bits.
  void ApplyColumns();
  void Configure();

 private:
  PlayerDoc& doc_;
  LogModel model_;
};

}  // namespace qv::player::ui
