// The search result list: one row per server and camera with hits ("Channel", "Server",
// "Camera", "Frames", "Start Time", "End Time"), a check box per row. Checking a row opens its
// play window in the multi-camera window and unchecking closes it, at most nine at a time. The
// context menu offers the row's play window commands and the export of a time range; clicking
// outside the rows stops every play window.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <functional>

namespace qv::player::ui {

class CMPlayWnd;
class PlayerDoc;

class CSearchResultView : public QTreeWidget {
  Q_OBJECT
 public:
  static constexpr int kRoleServer = Qt::UserRole;
  static constexpr int kRoleCamera = Qt::UserRole + 1;
  static constexpr int kRoleFirst = Qt::UserRole + 2;
  static constexpr int kRoleLast = Qt::UserRole + 3;

  CSearchResultView(PlayerDoc& doc, CMPlayWnd& play, QWidget* parent);

  QTreeWidgetItem* Row(int server, int camera) const;
  // Checks or unchecks a row as its check box does.
  void SetChecked(QTreeWidgetItem* row, bool checked);
  // Asks for the range of `row` and hands it to the export.
  void ExportRange(QTreeWidgetItem* row);

  // Where an accepted range goes (server, camera, start, end); none: the command is off.
  using RangeExport = std::function<void(int server, int camera, int64_t start, int64_t end)>;
  void SetRangeExport(RangeExport exportRange) { rangeExport_ = std::move(exportRange); }

 public slots:
  void Reload();
  void ClearRows();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void OnItemChanged(QTreeWidgetItem* item, int column);
  void ConsumeStartRequest();
  void ShowContextMenu(const QPoint& at);

  PlayerDoc& doc_;
  CMPlayWnd& play_;
  RangeExport rangeExport_;
  bool filling_ = false;
};

}  // namespace qv::player::ui
