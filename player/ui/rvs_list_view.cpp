/*
 * Lists the document's servers below a fixed first row that adds one. Each server row keeps the
 * document's index in UserRole, so activation reports that index and not the row number.
 */
#include "player/ui/rvs_list_view.h"

#include <QHeaderView>

#include "player/ui/player_doc.h"

namespace qv::player::ui {

CRvsListView::CRvsListView(PlayerDoc& doc, QWidget* parent) : QTreeWidget(parent), doc_(doc) {
  setObjectName("rvsList");
  setAccessibleName("Network Image Provider list");
  setRootIsDecorated(false);
  setHeaderLabels({"NIP Server Name", "IP Address"});
  setColumnWidth(0, 150);
  setColumnWidth(1, 150);
  headerItem()->setTextAlignment(1, Qt::AlignCenter);
  Reload();
  connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    const int row = indexOfTopLevelItem(item);
    // Row 0 is always the "New..." row; -1, an item not at the top level, emits nothing.
    if (row == 0)
      emit newServerChosen();
    else if (row > 0)
      emit serverChosen(item->data(0, Qt::UserRole).toInt());
  });
}

void CRvsListView::Reload() {
  clear();
  new QTreeWidgetItem(this, {"New..."});
  for (const auto& [index, entry] : doc_.document().Servers()) {
    auto* item = new QTreeWidgetItem(this, {QString::fromStdString(entry.name), QString::fromStdString(entry.address)});
    item->setData(0, Qt::UserRole, index);
    item->setTextAlignment(1, Qt::AlignCenter);
  }
}

}  // namespace qv::player::ui
