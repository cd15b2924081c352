/*
 * Keeps the play windows of one search in a slot-keyed map and lays them out in a grid. The
 * engine's play group is created on the first Open and discarded, with every window, when the
 * document starts or replaces a search. Pump threads only set a flag and queue DrainEvents, which
 * runs on this object's thread and sorts the queued events into windows to redraw, a log change
 * and messages. Toolbar and menu commands reach every window through RunAll, and eventLogChanged
 * and windowsChanged tell listeners that the log records or the set of windows changed.
 */
#include "player/ui/m_play_wnd.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QMetaObject>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <set>

#include "player/engine/search.h"
#include "player/ui/img_view.h"
#include "player/ui/player_doc.h"

namespace qv::player::ui {

const std::vector<std::pair<CMPlayWnd::Command, QString>>& CMPlayWnd::WindowCommands() {
  // One static list gives the toolbar, the Play menu and the result list the same texts.
  static const std::vector<std::pair<Command, QString>> commands{
      {Command::PlayForward, "Play Forward"},   {Command::PlayBackward, "Play Backward"},
      {Command::Pause, "Pause"},                {Command::Stop, "Stop"},
      {Command::StepForward, "Step Forward"},   {Command::StepBackward, "Step Backward"},
      {Command::ZoomIn, "Zoom In"},             {Command::ZoomOut, "Zoom Out"},
      {Command::ZoomReset, "Zoom 1:1"},         {Command::Print, "Print..."},
      {Command::PrintPreview, "Print Preview..."}, {Command::Snapshot, "Snapshot..."},
      {Command::SaveAs, "Save As..."},
  };
  return commands;
}

CMPlayWnd::CMPlayWnd(PlayerDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
  setObjectName("multiPlay");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  BuildToolBar();
  layout->addWidget(toolBar_);
  area_ = new QWidget(this);
  area_->setAccessibleName("Play windows");
  grid_ = new QGridLayout(area_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(2);
  layout->addWidget(area_, 1);
  // A new page rewrites the play lists and a new search removes them: the windows go first.
  connect(&doc_, &PlayerDoc::searchRunning, this, &CMPlayWnd::DropGroup);
  connect(&doc_, &PlayerDoc::searchReplacing, this, &CMPlayWnd::DropGroup);
  // A recording's next captions show the parts the user chose meanwhile.
  connect(&doc_, &PlayerDoc::optionBitsChanged, this, [this](int32_t bits) {
    for (CPlayWnd* w : Windows()) w->window().SetCaptionBits(bits);
  });
}

CMPlayWnd::~CMPlayWnd() {
  // Windows are deleted before the group is reset, so no window outlives the engine play window it
  // was built on.
  for (auto& [slot, w] : windows_) delete w;
  windows_.clear();
  group_.reset();
}

void CMPlayWnd::BuildToolBar() {
  toolBar_ = new QToolBar(this);
  toolBar_->setIconSize(QSize(16, 16));
  const std::pair<Command, QStyle::StandardPixmap> buttons[] = {
      {Command::PlayBackward, QStyle::SP_MediaSeekBackward}, {Command::Pause, QStyle::SP_MediaPause},
      {Command::PlayForward, QStyle::SP_MediaPlay},          {Command::Stop, QStyle::SP_MediaStop},
      {Command::StepBackward, QStyle::SP_MediaSkipBackward}, {Command::StepForward, QStyle::SP_MediaSkipForward}};
  for (const auto& [command, icon] : buttons) {
    QString text;
    for (const auto& [c, t] : WindowCommands())
      if (c == command) text = t + " (all)";
    toolBar_->addAction(style()->standardIcon(icon), text, this, [this, command = command] { RunAll(command); });
  }
  toolBar_->addSeparator();
  toolBar_->addAction("Zoom In", this, [this] { RunAll(Command::ZoomIn); });
  toolBar_->addAction("Zoom Out", this, [this] { RunAll(Command::ZoomOut); });
  toolBar_->addAction("Zoom 1:1", this, [this] { RunAll(Command::ZoomReset); });
  toolBar_->addSeparator();
  speed_ = new QComboBox(this);
  speed_->setAccessibleName("Speed of all windows");
  for (const char* label : engine::kSpeedLabels) speed_->addItem(label);
  // Starts at the engine's default speed; each newly opened window copies the combo's current
  // index.
  speed_->setCurrentIndex(engine::kDefaultSpeed);
  toolBar_->addWidget(speed_);
  connect(speed_, &QComboBox::activated, this, &CMPlayWnd::SetSpeedAll);
  toolBar_->addSeparator();
  // The on/off toggle: the event log list takes events while it is on.
  log_ = toolBar_->addAction("Event Log");
  log_->setCheckable(true);
  log_->setChecked(true);
  connect(log_, &QAction::toggled, this, &CMPlayWnd::eventLogChanged);
}

engine::PlayGroup* CMPlayWnd::Group() {
  // No group exists until a window is opened, and without a current search none can be made, so
  // Open then fails.
  if (group_) return group_.get();
  engine::Search* search = doc_.search();
  if (!search) return nullptr;
  group_ = std::make_unique<engine::PlayGroup>(*search);
  // Pump threads: only a note to this window's loop, at most one waiting at a time.
  group_->SetWakeup([this] {
    // exchange(true) returns the old flag, so only the first wake after a drain queues
    // DrainEvents; later wakes see true and queue nothing until DrainEvents clears the flag.
    if (!wakePending_.exchange(true)) QMetaObject::invokeMethod(this, &CMPlayWnd::DrainEvents, Qt::QueuedConnection);
  });
  return group_.get();
}

void CMPlayWnd::DropGroup() {
  // Without a group there are no windows, so nothing is emitted.
  if (!group_) return;
  for (auto& [slot, w] : windows_) delete w;
  windows_.clear();
  group_.reset();
  Relayout();
  emit eventLogChanged();
  emit windowsChanged();
}

bool CMPlayWnd::Open(int server, int camera) {
  // Opening a pair that is already open counts as success and makes no second window.
  if (IsOpen(server, camera)) return true;
  engine::PlayGroup* group = Group();
  if (!group) return false;
  engine::PlayWindow* window = group->Open(server, camera);
  if (!window) return false;
  const auto [serverName, cameraName] = doc_.search()->source().Names(server, camera);
  // Empty names fall back to numbers: server 2 with an unnamed camera 5 becomes "<server
  // name>/C5", and with both unnamed it becomes "S2/C5".
  const QString name = QString("%1/%2").arg(serverName.empty() ? QString("S%1").arg(server) : QString::fromStdString(serverName),
                                            cameraName.empty() ? QString("C%1").arg(camera) : QString::fromStdString(cameraName));
  auto* w = new CPlayWnd(doc_, *window, name, hooks_, area_);
  // A print names the selected source, as the tree or the file list named it.
  if (!doc_.selection().title.isEmpty()) w->view()->SetTitle(doc_.selection().title);
  w->SetSpeed(speed_->currentIndex());
  connect(w, &CPlayWnd::commandRan, this, &CMPlayWnd::eventLogChanged);
  // The map is ordered by slot, which fixes the order used by Relayout and Windows().
  windows_[engine::SlotOf(server, camera)] = w;
  Relayout();
  emit windowsChanged();
  return true;
}

void CMPlayWnd::Close(int server, int camera) {
  const auto it = windows_.find(engine::SlotOf(server, camera));
  if (it == windows_.end()) return;
  // The widget goes before the engine window it shows.
  delete it->second;
  windows_.erase(it);
  group_->Close(server, camera);  // the event log list is emptied with it
  Relayout();
  emit eventLogChanged();
  emit windowsChanged();
}

void CMPlayWnd::CloseAll() {
  // Close erases the entry, so taking begin() each time ends the loop once the map is empty.
  while (!windows_.empty()) {
    CPlayWnd* w = windows_.begin()->second;
    Close(w->window().server(), w->window().camera());
  }
}

CPlayWnd* CMPlayWnd::Window(int server, int camera) const {
  const auto it = windows_.find(engine::SlotOf(server, camera));
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<CPlayWnd*> CMPlayWnd::Windows() const {
  std::vector<CPlayWnd*> out;
  for (const auto& [slot, w] : windows_) out.push_back(w);
  return out;
}

bool CMPlayWnd::RunCommand(int server, int camera, Command command) {
  CPlayWnd* w = Window(server, camera);
  if (!w) return false;
  w->Run(command);
  return true;
}

void CMPlayWnd::StopAll() { RunAll(Command::Stop); }

void CMPlayWnd::RunAll(Command command) {
  for (CPlayWnd* w : Windows()) w->Run(command);
}

void CMPlayWnd::SetSpeedAll(int index) {
  speed_->setCurrentIndex(index);
  for (CPlayWnd* w : Windows()) w->SetSpeed(index);
}

std::vector<std::vector<uint8_t>> CMPlayWnd::EventLog() const {
  // Empty when there is no group or the Event Log toggle is off.
  if (!group_ || !log_->isChecked()) return {};
  return group_->EventLog();
}

// Cells in slot order, left to right, then top to bottom; every cell the same size.
void CMPlayWnd::Relayout() {
  while (grid_->count() > 0) delete grid_->takeAt(0);  // the layout item, not its window
  // Stretches left by an earlier, larger grid are reset for up to three rows and columns, so an
  // unused row or column takes no space.
  for (int i = 0; i < 3; ++i) {
    grid_->setRowStretch(i, 0);
    grid_->setColumnStretch(i, 0);
  }
  const engine::GridShape shape = engine::GridFor(static_cast<int>(windows_.size()));
  int i = 0;
  for (const auto& [slot, w] : windows_) {
    // With three columns, the fifth window (i = 4) goes to row 4 / 3 = 1, column 4 % 3 = 1.
    grid_->addWidget(w, i / shape.columns, i % shape.columns);
    w->show();
    ++i;
  }
  for (int r = 0; r < shape.rows; ++r) grid_->setRowStretch(r, 1);
  for (int c = 0; c < shape.columns; ++c) grid_->setColumnStretch(c, 1);
}

void CMPlayWnd::DrainEvents() {
  // The flag is cleared before the events are taken, so a pump that queues more while this runs
  // schedules another drain.
  wakePending_ = false;
  if (!group_) return;
  // A set, so a window with several frames or stops in one batch redraws only once.
  std::set<CPlayWnd*> shown;
  std::vector<QString> messages;
  bool logChanged = false;
  for (const engine::PlayEvent& e : group_->TakeEvents()) {
    CPlayWnd* w = Window(e.server, e.camera);
    switch (e.kind) {
      case engine::PlayEventKind::Frame:
      case engine::PlayEventKind::Finished:
      case engine::PlayEventKind::Stopped:
        if (w) shown.insert(w);
        break;
      // The records stay in the group; only the change is noted, and the list reads them through
      // EventLog().
      case engine::PlayEventKind::EventRecord: logChanged = true; break;
      case engine::PlayEventKind::Message: messages.push_back(QString::fromStdString(e.text)); break;
    }
  }
  for (CPlayWnd* w : shown) w->OnFrame();
  if (logChanged) emit eventLogChanged();
  // After the windows are up to date: a message box runs a loop of its own.
  PlayerDoc* doc = &doc_;
  // Each message is queued to the document as its own call and shown as a warning.
  for (const QString& m : messages)
    QMetaObject::invokeMethod(doc, [doc, m] { doc->Message(m, QMessageBox::Ok, QMessageBox::Warning); },
                              Qt::QueuedConnection);
}

}  // namespace qv::player::ui
