// The list of the local sources ("Mng Server Name"): the local recording manager and the
// imported image databases. Choosing a row selects that source.
#pragma once

#include <QTreeWidget>

namespace qv::player::ui {

class PlayerDoc;

class CMngListView : public QTreeWidget {
  Q_OBJECT
 public:
  CMngListView(PlayerDoc& doc, QWidget* parent);

 public slots:
  void Reload();

 signals:
  // The local index of the chosen source.
  void sourceChosen(int index);

 private:
  PlayerDoc& doc_;
};

}  // namespace qv::player::ui
