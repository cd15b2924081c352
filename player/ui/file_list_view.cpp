/*
 * Lists a folder in a sortable tree widget and turns activation, the Delete key and the context
 * menu into engine calls through the document. SetFolder normalises a path and refreshes only when
 * the path names a directory. Refresh rebuilds every row from engine::ListFolder, storing the
 * row's kind and its raw size and time, so FileItem can sort by number while the columns show
 * text. OpenRow maps the stored kind to an engine action: entering a folder, making a recording
 * the document's selection, or opening the file with the desktop. Errors reach the user as message
 * boxes through the document.
 */
#include "player/ui/file_list_view.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "player/engine/files.h"
#include "player/ui/player_doc.h"

namespace qv::player::ui {
namespace fs = std::filesystem;
namespace {

// Item data roles: the kind is stored on column 0, and the raw numbers used for sorting are stored
// under the next role on columns 1 and 2.
constexpr int kRoleKind = Qt::UserRole;
constexpr int kRoleSort = Qt::UserRole + 1;

// Sorts by name without regard to case, by size, or by time, from the values under kRoleSort.
class FileItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    // Column 0 compares names without regard to case, so "b.idx" sorts after "A.idx". An item
    // outside a tree sorts by column 0.
    if (column == 0) return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    // Columns 3 and 4 store nothing under kRoleSort, so both sides read as 0 and compare equal.
    return data(column, kRoleSort).toLongLong() < other.data(column, kRoleSort).toLongLong();
  }
};

QIcon IconOf(engine::FileKind kind) {
  QStyle* style = QApplication::style();
  switch (kind) {
    case engine::FileKind::Folder: return style->standardIcon(QStyle::SP_DirIcon);
    case engine::FileKind::Index: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    // A snapshot tries the theme's image icon and falls back to the style's plain file icon.
    case engine::FileKind::Snapshot: return QIcon::fromTheme("image-x-generic", style->standardIcon(QStyle::SP_FileIcon));
    case engine::FileKind::Video: return style->standardIcon(QStyle::SP_MediaPlay);
    case engine::FileKind::Other: break;
  }
  return style->standardIcon(QStyle::SP_FileIcon);
}

}  // namespace

// Builds the bar (parent button and editable path) above the tree and wires the signals. SetFolder
// comes last because it writes into path_ and list_, which must exist by then.
CFileListView::CFileListView(PlayerDoc& doc, const fs::path& folder, QWidget* parent) : QWidget(parent), doc_(doc) {
  setObjectName("fileList");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  auto* up = new QToolButton(this);
  up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  up->setToolTip("Parent folder");
  up->setAccessibleName("Parent folder");
  path_ = new QLineEdit(this);
  path_->setAccessibleName("Folder");
  bar->addWidget(up);
  bar->addWidget(path_);
  layout->addLayout(bar);
  list_ = new QTreeWidget(this);
  list_->setAccessibleName("File list");
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"File Name", "Size", "Last Modified", "Start Time", "End Time"});
  const int widths[] = {172, 84, 128, 128, 128};
  for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, widths[c]);
  for (int c = 1; c < 5; ++c) list_->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  list_->setSortingEnabled(true);
  list_->sortByColumn(0, Qt::AscendingOrder);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(list_);
  auto* del = new QAction("Delete", this);
  del->setShortcut(QKeySequence::Delete);
  // The Delete shortcut fires only while focus is inside this widget or its children, so it cannot
  // delete a row from elsewhere in the window.
  del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(del);
  connect(del, &QAction::triggered, this, &CFileListView::DeleteRow);
  connect(up, &QToolButton::clicked, this, &CFileListView::Up);
  // Enter in the path edit goes to the typed folder. An entry that is not a folder is replaced by
  // the current folder's text.
  connect(path_, &QLineEdit::returnPressed, this, [this] { SetFolder(path_->text().toStdString()); });
  connect(list_, &QTreeWidget::itemActivated, this, &CFileListView::OpenRow);
  connect(list_, &QWidget::customContextMenuRequested, this, &CFileListView::ShowContextMenu);
  SetFolder(folder);
}

void CFileListView::SetFolder(const fs::path& folder) {
  std::error_code ec;
  // fs::absolute resolves a relative path against the process's working folder, and
  // lexically_normal drops "." and ".." parts, so "x/../y" becomes ".../y".
  const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  // A failing path or one that is not a directory leaves folder_ and the rows unchanged and only
  // restores the edit's text.
  if (ec || !fs::is_directory(absolute, ec)) {
    path_->setText(QString::fromStdString(folder_.string()));
    return;
  }
  folder_ = absolute;
  path_->setText(QString::fromStdString(folder_.string()));
  Refresh();
}

void CFileListView::Refresh() {
  // Sorting is off while rows are added, so each insertion does not re-sort. Turning it back on
  // sorts once by the header's current column.
  list_->setSortingEnabled(false);
  list_->clear();
  for (const engine::FileRow& r : engine::ListFolder(folder_)) {
    auto* item = new FileItem(list_, {QString::fromStdString(r.name), QString::fromStdString(r.sizeText),
                                      QString::fromStdString(r.modifiedText), QString::fromStdString(r.startText),
                                      QString::fromStdString(r.endText)});
    item->setIcon(0, IconOf(r.kind));
    item->setData(0, kRoleKind, static_cast<int>(r.kind));
    // Size and time sort by their numbers, not their texts, so a size of 9 sorts before 10
    // whatever the text shows.
    item->setData(1, kRoleSort, static_cast<qlonglong>(r.size));
    item->setData(2, kRoleSort, static_cast<qlonglong>(r.modified));
    for (int c = 1; c < 5; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
  list_->setSortingEnabled(true);
}

// At a root, parent_path returns the same path, so Up only refreshes the list.
void CFileListView::Up() { SetFolder(folder_.parent_path()); }

QTreeWidgetItem* CFileListView::Row(const QString& name) const {
  const auto found = list_->findItems(name, Qt::MatchExactly, 0);
  return found.isEmpty() ? nullptr : found.front();
}

void CFileListView::OpenRow(QTreeWidgetItem* item) {
  if (!item) return;
  // The name is joined to the listed folder, not to the edit's text, which may have been changed
  // without Enter.
  const fs::path path = folder_ / item->text(0).toStdString();
  switch (engine::OpenActionOf(static_cast<engine::FileKind>(item->data(0, kRoleKind).toInt()))) {
    case engine::OpenAction::EnterFolder:
      SetFolder(path);
      Select(path, true);  // a folder without a catalogue is only listed
      break;
    case engine::OpenAction::SelectRecording: Select(path, false); break;
    case engine::OpenAction::OpenWithDesktop: OpenWithDesktop(path); break;
    case engine::OpenAction::Nothing: break;
  }
}

void CFileListView::Select(const fs::path& path, bool quiet) {
  // A failure is shown only when not quiet. Entering a folder passes quiet, so a folder that
  // cannot be opened stays silent.
  auto source = doc_.engine().Open({path.string()});
  if (!source) {
    if (!quiet) doc_.Message(QString::fromStdString(source.error().message), QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  Selection s;
  // The engine's owning pointer becomes shared, so the document's selection can hold the source.
  s.source = std::shared_ptr<engine::Source>(std::move(*source));
  s.mode = 3;
  s.sites = s.source->Sites();
  s.title = QString::fromStdString(path.filename().string());
  doc_.Select(std::move(s));
}

void CFileListView::OpenWithDesktop(const fs::path& path) {
  // With no associated application the user gets the no-association message. Otherwise the sink
  // opens the file's local URL, and a false return shows the program-not-found warning.
  if (engine::AssociatedApplication(path).empty()) {
    doc_.Message(engine::kMsgNoAssociation);
    return;
  }
  if (!doc_.sink().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(path.string()))))
    doc_.Message(engine::kMsgProgramNotFound, QMessageBox::Ok, QMessageBox::Warning);
}

void CFileListView::DeleteRow() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item) return;
  // Only an Ok answer deletes. Cancel or closing the box returns without touching files or rows.
  if (doc_.Message(engine::kMsgConfirmDelete, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question) !=
      QMessageBox::Ok)
    return;
  // DeleteWithPair removes the paired file too. The list is refreshed whether or not that failed,
  // so rows for files already gone disappear.
  if (auto deleted = engine::DeleteWithPair(folder_ / item->text(0).toStdString()); !deleted)
    doc_.Message(QString::fromStdString(deleted.error().message), QMessageBox::Ok, QMessageBox::Warning);
  Refresh();
}

void CFileListView::ShowContextMenu(const QPoint& at) {
  QTreeWidgetItem* item = list_->itemAt(at);
  // A right-click on a row makes it current first, because Delete acts on the current item. On
  // empty space `item` is null, and Open and Delete are disabled.
  if (item) list_->setCurrentItem(item);
  QMenu menu(this);
  menu.addAction("Open", this, [this, item] { OpenRow(item); })->setEnabled(item != nullptr);
  menu.addAction("Delete", this, &CFileListView::DeleteRow)->setEnabled(item != nullptr);
  menu.addSeparator();
  menu.addAction("Parent Folder", this, &CFileListView::Up);
  menu.addAction("Refresh", this, &CFileListView::Refresh);
  // The signal's position is in viewport coordinates, so it is mapped through the viewport. exec
  // blocks until the menu closes, which keeps the stack menu alive while its actions run.
  menu.exec(list_->viewport()->mapToGlobal(at));
}

}  // namespace qv::player::ui
