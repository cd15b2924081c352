/*
 * Builds the main window from three splitters. The left side holds the tabs of server tree, server
 * lists and file list, then the search form and the result list; the right side holds the
 * multi-camera window over the event log list. Signals link the views: choosing a server in a list
 * selects it in the tree, log changes reload the log list, and selection changes update the status
 * bar. The layout is restored on construction and saved on close, before the windows close and the
 * document is saved.
 */
#include "player/ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

#include "player/engine/document.h"
#include "player/engine/instance.h"
#include "player/ui/export_hooks.h"
#include "player/ui/file_list_view.h"
#include "player/ui/log_view.h"
#include "player/ui/m_play_wnd.h"
#include "player/ui/mng_list_view.h"
#include "player/ui/player_doc.h"
#include "player/ui/rvs_list_view.h"
#include "player/ui/search_result_view.h"
#include "player/ui/search_view.h"
#include "player/ui/srv_tree_view.h"

namespace qv::player::ui {

CMainFrame::CMainFrame(PlayerDoc& doc, const std::filesystem::path& folder, QWidget* parent)
    : QMainWindow(parent), doc_(doc) {
  setObjectName("mainFrame");
  setWindowTitle(QString::fromStdString(engine::WindowTitleForBuild(__DATE__)));
  // Makes this window the parent of the document's dialogs; the destructor clears it again, so no
  // dialog is parented to a deleted window.
  doc_.SetDialogParent(this);

  main_ = new QSplitter(Qt::Horizontal, this);
  left_ = new QSplitter(Qt::Vertical, main_);
  right_ = new QSplitter(Qt::Vertical, main_);
  tabs_ = new QTabWidget(left_);
  tree_ = new CSrvTreeView(doc_, tabs_);
  rvsList_ = new CRvsListView(doc_, tabs_);
  mngList_ = new CMngListView(doc_, tabs_);
  files_ = new CFileListView(doc_, folder, tabs_);
  tabs_->addTab(tree_, "Servers");
  tabs_->addTab(rvsList_, "NIP List");
  tabs_->addTab(mngList_, "Manager List");
  tabs_->addTab(files_, "Files");
  search_ = new CSearchView(doc_, left_);
  play_ = new CMPlayWnd(doc_, right_);
  // The result view takes the play area, so play_ must be created first.
  results_ = new CSearchResultView(doc_, *play_, left_);
  log_ = new CLogView(doc_, right_);
  left_->addWidget(tabs_);
  left_->addWidget(search_);
  left_->addWidget(results_);
  right_->addWidget(play_);
  right_->addWidget(log_);
  // Only the right side grows when the window widens, and the play area gets four parts of extra
  // height for each part the log list gets.
  main_->setStretchFactor(0, 0);
  main_->setStretchFactor(1, 1);
  right_->setStretchFactor(0, 4);
  right_->setStretchFactor(1, 1);
  setCentralWidget(main_);
  BuildMenus();
  statusBar()->showMessage("Ready");

  // When the tree's servers change, the NIP list reloads so both show the same set.
  connect(tree_, &CSrvTreeView::serversChanged, rvsList_, &CRvsListView::Reload);
  connect(rvsList_, &CRvsListView::newServerChosen, tree_, &CSrvTreeView::NewServer);
  connect(rvsList_, &CRvsListView::serverChosen, this, [this](int index) {
    tabs_->setCurrentWidget(tree_);
    tree_->setCurrentItem(tree_->ServerItem(1, index));
  });
  connect(mngList_, &CMngListView::sourceChosen, this, [this](int index) {
    tabs_->setCurrentWidget(tree_);
    tree_->setCurrentItem(tree_->ServerItem(2, index));
  });
  // Each change rebuilds the log list from the play area's records, which are empty while logging
  // is off.
  connect(play_, &CMPlayWnd::eventLogChanged, this, [this] { log_->SetRecords(play_->EventLog()); });
  connect(&doc_, &PlayerDoc::selectionChanged, this, &CMainFrame::OnSelectionChanged);
  // The record command, snapshots and the range export of a result row.
  play_->exportHooks() = MakeExportHooks(doc_, *play_);
  // Restored last, once all splitters and the toolbar exist, so the saved states find every object
  // they name.
  RestoreLayout();
}

CMainFrame::~CMainFrame() { doc_.SetDialogParent(nullptr); }

void CMainFrame::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Import Image DB...", tree_, &CSrvTreeView::ImportImageDb);
  file->addSeparator();
  file->addAction("E&xit", QKeySequence::Quit, this, &QWidget::close);

  QMenu* server = menuBar()->addMenu("&Server");
  QAction* add = server->addAction("&New Network Image Provider...", tree_, &CSrvTreeView::NewServer);
  add->setShortcut(QKeySequence::New);
  server->addAction("&Edit Network Image Provider...", tree_, &CSrvTreeView::EditServer);
  server->addAction("&Delete Network Image Provider", tree_, &CSrvTreeView::DeleteServer);
  server->addSeparator();
  server->addAction("&QLNK Configuration...", tree_, &CSrvTreeView::RelaySettings);
  server->addAction("Open &Web Page", tree_, &CSrvTreeView::OpenWebPage);

  QMenu* search = menuBar()->addMenu("S&earch");
  QAction* run = search->addAction("&Search", search_, &CSearchView::Search);
  run->setShortcut(Qt::Key_F5);
  search->addAction("&Next Page", QKeySequence(Qt::CTRL | Qt::Key_PageDown), search_, &CSearchView::NextPage);
  search->addAction("&Previous Page", QKeySequence(Qt::CTRL | Qt::Key_PageUp), search_, &CSearchView::PreviousPage);
  search->addSeparator();
  search->addAction("&Add Condition...", search_, &CSearchView::AddCondition);
  search->addAction("&Clear Conditions", search_, &CSearchView::ClearConditions);

  QMenu* play = menuBar()->addMenu("&Play");
  for (const auto& [command, text] : CMPlayWnd::WindowCommands())
    if (command <= CMPlayWnd::Command::ZoomReset)
      play->addAction(text + " (all)", play_, [this, command = command] { play_->RunAll(command); });

  QMenu* view = menuBar()->addMenu("&View");
  view->addAction("&Log Configuration...", log_, &CLogView::Configure);
  view->addAction("&Refresh File List", files_, &CFileListView::Refresh);

  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&About", this, [this] { doc_.Message(windowTitle()); });

  QToolBar* bar = addToolBar("Main");
  bar->setObjectName("mainToolBar");
  bar->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), "New Network Image Provider", tree_,
                 &CSrvTreeView::NewServer);
  bar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), "Search (F5)", search_, &CSearchView::Search);
  bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), "Previous Page", search_, &CSearchView::PreviousPage);
  bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), "Next Page", search_, &CSearchView::NextPage);
}

void CMainFrame::OnSelectionChanged() {
  const QString title = doc_.selection().title;
  // An empty selection title shows "Ready".
  statusBar()->showMessage(title.isEmpty() ? QString("Ready") : title);
}

void CMainFrame::ConsumeStartRequest() {
  const engine::StartSelection request = doc_.document().startRequest();
  if (!request.pending()) return;
  // Mode 3 is a folder request; every other pending mode goes to the tree.
  if (request.mode == 3)
    ConsumeFolderRequest();
  else
    tree_->ConsumeStartRequest();
}

// A folder request: the file list's folder is the source, with the request's site and camera.
void CMainFrame::ConsumeFolderRequest() {
  const engine::StartSelection request = doc_.document().startRequest();
  auto source = doc_.engine().Open({files_->folder().string()});
  // If the folder cannot be opened as a source, the request is cleared so it is not acted on
  // again, and nothing is selected.
  if (!source) {
    doc_.document().ClearStartRequest();
    return;
  }
  Selection s;
  // Ownership of the opened source moves into a shared_ptr held by the selection.
  s.source = std::shared_ptr<engine::Source>(std::move(*source));
  s.mode = 3;
  s.site = request.siteId;
  s.camera = request.cameraId;
  s.sites = s.source->Sites();
  // The title is the folder's last name, which the status bar and the play windows then show.
  s.title = QString::fromStdString(files_->folder().filename().string());
  doc_.Select(std::move(s));
}

void CMainFrame::RestoreLayout() {
  QSettings settings(QString::fromStdString(engine::WindowSettingsPath().string()), QSettings::IniFormat);
  // Missing or unreadable saved state falls back to fixed defaults: a 1280x800 window and splitter
  // sizes 420/860, 260/260/220 and 600/160.
  if (!restoreGeometry(settings.value("window/geometry").toByteArray())) resize(1280, 800);
  restoreState(settings.value("window/state").toByteArray());
  if (!main_->restoreState(settings.value("window/main").toByteArray())) main_->setSizes({420, 860});
  if (!left_->restoreState(settings.value("window/left").toByteArray())) left_->setSizes({260, 260, 220});
  if (!right_->restoreState(settings.value("window/right").toByteArray())) right_->setSizes({600, 160});
}

void CMainFrame::SaveLayout() {
  QSettings settings(QString::fromStdString(engine::WindowSettingsPath().string()), QSettings::IniFormat);
  // The keys match those RestoreLayout reads, in the file at the engine's window settings path.
  settings.setValue("window/geometry", saveGeometry());
  settings.setValue("window/state", saveState());
  settings.setValue("window/main", main_->saveState());
  settings.setValue("window/left", left_->saveState());
  settings.setValue("window/right", right_->saveState());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The layout is saved while the windows are still in place, and the play windows close before
  // the document is saved and the close is accepted.
  SaveLayout();
  play_->CloseAll();
  doc_.SaveDocument();
  event->accept();
}

}  // namespace qv::player::ui
