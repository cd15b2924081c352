// The search result list: one row per server and camera with hits ("Channel", "Server",
// "Camera", "Frames", "Start Time", "End Time"), a check box per row. Checking a row opens its
// play window in the multi-camera window and unchecking closes it, at most nine at a time. The
// context menu offers the row's play window commands and the export of a time range; clicking
// outside the rows stops every play window.
#pragma once

#include <QTreeWidget>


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
  // Asks for the range of a checked `row` and hands it, with the row's play window and play
  // list, to the export hook of the multi-camera window (the command is off without one).
  void ExportRange(QTreeWidgetItem* row);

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
  bool filling_ = false;
};

}  // namespace qv::player::ui
