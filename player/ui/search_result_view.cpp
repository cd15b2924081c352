/*
 * Shows the current search's result rows, each with a check box. Checking a row opens the play
 * window for its server and camera, and unchecking closes it, once the search's CheckRow agrees.
 * Rows are cleared when a page starts or the search is replaced, and refilled when a page is done.
 * The filling_ flag marks the view's own check changes so OnItemChanged ignores them. The context
 * menu runs play-window commands on a row's camera and offers range export.
 */
#include "player/ui/search_result_view.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include "player/engine/search.h"
#include "player/ui/m_play_wnd.h"
#include "player/ui/player_doc.h"
#include "player/ui/range_dialog.h"

namespace qv::player::ui {
namespace {

constexpr const char* kMsgCheckFirst = "Please click the check box \non immediate left of camera name";

}  // namespace

CSearchResultView::CSearchResultView(PlayerDoc& doc, CMPlayWnd& play, QWidget* parent)
    : QTreeWidget(parent), doc_(doc), play_(play) {
  setObjectName("resultList");
  setAccessibleName("Search results");
  setRootIsDecorated(false);
  setHeaderLabels({"Channel", "Server", "Camera", "Frames", "Start Time", "End Time"});
  const int widths[] = {70, 90, 90, 55, 140, 140};
  for (int c = 0; c < 6; ++c) setColumnWidth(c, widths[c]);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QTreeWidget::itemChanged, this, &CSearchResultView::OnItemChanged);
  connect(this, &QWidget::customContextMenuRequested, this, &CSearchResultView::ShowContextMenu);
  // Clearing on searchRunning drops the rows before a page rewrites the play lists.
  connect(&doc_, &PlayerDoc::searchRunning, this, &CSearchResultView::ClearRows);
  connect(&doc_, &PlayerDoc::searchReplacing, this, &CSearchResultView::ClearRows);
  connect(&doc_, &PlayerDoc::searchDone, this, &CSearchResultView::Reload);
}

void CSearchResultView::ClearRows() {
  // filling_ makes OnItemChanged ignore any change signalled while the rows go.
  filling_ = true;
  clear();
  filling_ = false;
}

void CSearchResultView::Reload() {
  ClearRows();
  engine::Search* search = doc_.search();
  if (!search) return;
  filling_ = true;
  for (const engine::ResultRow& r : search->Rows()) {
    auto* item = new QTreeWidgetItem(this, {QString::fromStdString(r.channel), QString::fromStdString(r.serverName),
                                            QString::fromStdString(r.cameraName), QString::number(r.frames),
                                            QString::fromStdString(r.start), QString::fromStdString(r.end)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, kRoleServer, r.server);
    item->setData(0, kRoleCamera, r.camera);
    // Column 0 holds the check box and, under its roles, the row's server, camera and time bounds;
    // the times pass through qlonglong so 64-bit seconds fit in the QVariant.
    item->setData(0, kRoleFirst, static_cast<qlonglong>(r.firstTime));
    item->setData(0, kRoleLast, static_cast<qlonglong>(r.lastTime));
  }
  filling_ = false;
  // Runs after the rows exist, so a pending start request can find its first row.
  ConsumeStartRequest();
}

// Linear scan: the first match wins, and nullptr means no row has that server and camera.
QTreeWidgetItem* CSearchResultView::Row(int server, int camera) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = topLevelItem(i);
    if (item->data(0, kRoleServer).toInt() == server && item->data(0, kRoleCamera).toInt() == camera) return item;
  }
  return nullptr;
}

void CSearchResultView::SetChecked(QTreeWidgetItem* row, bool checked) {
  if (row) row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CSearchResultView::OnItemChanged(QTreeWidgetItem* item, int column) {
  engine::Search* search = doc_.search();
  if (filling_ || column != 0 || !search) return;
  const int server = item->data(0, kRoleServer).toInt();
  const int camera = item->data(0, kRoleCamera).toInt();
  const bool checked = item->checkState(0) == Qt::Checked;
  // Nothing to do when the box already agrees with whether the window is open.
  if (checked == play_.IsOpen(server, camera)) return;
  std::string message;
  if (!search->CheckRow(server, camera, checked, &message)) {
    // A refused check is put back under filling_, so the revert does not call this method again;
    // the message, if any, is shown.
    filling_ = true;
    item->setCheckState(0, checked ? Qt::Unchecked : Qt::Checked);
    filling_ = false;
    if (!message.empty()) doc_.Message(QString::fromStdString(message));
    return;
  }
  if (checked)
    play_.Open(server, camera);
  else
    play_.Close(server, camera);
}

// The first result of a start request plays at once; the request has then done its work.
void CSearchResultView::ConsumeStartRequest() {
  if (!doc_.document().startRequest().pending()) return;
  doc_.document().ClearStartRequest();
  QTreeWidgetItem* first = topLevelItem(0);
  // The request is cleared above in any case; play starts only when the first row's Frames column
  // is a positive number.
  if (!first || first->text(3).toInt() <= 0) return;
  setCurrentItem(first);
  // filling_ is false here, so checking goes through OnItemChanged and opens the window if
  // CheckRow accepts, before PlayForward is sent.
  SetChecked(first, true);
  play_.RunCommand(first->data(0, kRoleServer).toInt(), first->data(0, kRoleCamera).toInt(),
                   CMPlayWnd::Command::PlayForward);
}

void CSearchResultView::ExportRange(QTreeWidgetItem* row) {
  const ExportHooks& hooks = play_.exportHooks();
  engine::Search* search = doc_.search();
  if (!row || !hooks.exportRange || !search) return;
  // Export needs the row's play window to be open, that is, the row checked.
  CPlayWnd* window = play_.Window(row->data(0, kRoleServer).toInt(), row->data(0, kRoleCamera).toInt());
  if (!window) {
    doc_.Message(kMsgCheckFirst);
    return;
  }
  CRangeDlg dialog(this->window(), doc_, row->data(0, kRoleFirst).toLongLong(), row->data(0, kRoleLast).toLongLong());
  if (!doc_.sink().RunDialog(dialog)) return;
  // The dialog has already checked the range; the hook gets the search, the engine play window and
  // the chosen seconds.
  hooks.exportRange(this->window(), *search, window->window(), dialog.start(), dialog.end());
}

void CSearchResultView::mousePressEvent(QMouseEvent* event) {
  // A click on empty space stops all play windows before the default press handling runs.
  if (!itemAt(event->position().toPoint())) play_.StopAll();
  QTreeWidget::mousePressEvent(event);
}

void CSearchResultView::ShowContextMenu(const QPoint& at) {
  QTreeWidgetItem* row = itemAt(at);
  // No menu over empty space.
  if (!row) return;
  setCurrentItem(row);
  const int server = row->data(0, kRoleServer).toInt();
  const int camera = row->data(0, kRoleCamera).toInt();
  QMenu menu(this);
  for (const auto& [command, text] : CMPlayWnd::WindowCommands())
    menu.addAction(text, this, [this, server, camera, command = command] {
      // RunCommand returns false when the row's window is not open, hence the request to check the
      // row.
      if (!play_.RunCommand(server, camera, command)) doc_.Message(kMsgCheckFirst);
    });
  menu.addSeparator();
  // Export Range is shown but disabled when there is no exportRange hook.
  menu.addAction("Export Range...", this, [this, row] { ExportRange(row); })
      ->setEnabled(static_cast<bool>(play_.exportHooks().exportRange));
  menu.exec(viewport()->mapToGlobal(at));
}

}  // namespace qv::player::ui
