// The list of the document's recording servers ("NIP Server Name", "IP Address"). The first
// row adds a server; choosing another row selects that server (the tree and the other views
// follow).
#pragma once

#include <QTreeWidget>

namespace qv::player::ui {

class PlayerDoc;

class CRvsListView : public QTreeWidget {
  Q_OBJECT
 public:
  CRvsListView(PlayerDoc& doc, QWidget* parent);

 public slots:
  void Reload();

 signals:
  void newServerChosen();
  // The document's index of the chosen server.
  void serverChosen(int index);

 private:
  PlayerDoc& doc_;
};

}  // namespace qv::player::ui
