/*
 * Shows the document's local source names as a flat one-column list and reports an activated row's
 * position as the local index, so the row order must stay the order of LocalSourceNames().
 */
#include "player/ui/mng_list_view.h"

#include "player/ui/player_doc.h"

namespace qv::player::ui {

CMngListView::CMngListView(PlayerDoc& doc, QWidget* parent) : QTreeWidget(parent), doc_(doc) {
  setObjectName("mngList");
  setAccessibleName("Manager list");
  setRootIsDecorated(false);
  setHeaderLabels({"Mng Server Name"});
  setColumnWidth(0, 150);
  Reload();
  connect(this, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { emit sourceChosen(indexOfTopLevelItem(item)); });
}

void CMngListView::Reload() {
  clear();
  for (const std::string& name : doc_.document().LocalSourceNames()) new QTreeWidgetItem(this, {QString::fromStdString(name)});
}

}  // namespace qv::player::ui
