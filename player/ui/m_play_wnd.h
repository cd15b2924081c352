// The multi-camera window: the play windows of the checked result rows, up to nine, laid out
// in slot order in a grid of 1x1, 1x2, 2x2, 2x3 or 3x3 cells, and one toolbar whose commands
// and speed combo act on all of them. It owns the engine's play group of the current search and
// drains its event queue on the user-interface thread when a pump wakes it.
#pragma once

#include <QWidget>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "player/engine/play.h"
#include "player/ui/export_hooks.h"
#include "player/ui/play_wnd.h"

class QAction;
class QComboBox;
class QGridLayout;
class QToolBar;

namespace qv::player::ui {

class PlayerDoc;

class CMPlayWnd : public QWidget {
  Q_OBJECT
 public:
  using Command = CPlayWnd::Command;
  // The commands the result list offers for a row's window, with their texts.
  static const std::vector<std::pair<Command, QString>>& WindowCommands();

  CMPlayWnd(PlayerDoc& doc, QWidget* parent);
  ~CMPlayWnd() override;

  // Opens the window of a checked row (false when nine are open or there is no search).
  bool Open(int server, int camera);
  void Close(int server, int camera);
  void CloseAll();
  bool IsOpen(int server, int camera) const { return Window(server, camera) != nullptr; }
  CPlayWnd* Window(int server, int camera) const;
  // Open windows in slot order.
  std::vector<CPlayWnd*> Windows() const;
  // A command of one window; false when that window is not open.
  bool RunCommand(int server, int camera, Command command);
  void StopAll();
  QComboBox* speedCombo() const { return speed_; }
  QToolBar* toolBar() const { return toolBar_; }
  QAction* logAction() const { return log_; }
  // The event records of the event log list, oldest first (empty while the log is off).
  std::vector<std::vector<uint8_t>> EventLog() const;
  // Where the export commands of the windows and the result rows go.
  ExportHooks& exportHooks() { return hooks_; }
  const ExportHooks& exportHooks() const { return hooks_; }

 public slots:
  // The toolbar: a command for every open window.
  void RunAll(Command command);
  void SetSpeedAll(int index);
  // Takes what the pumps queued and hands it to the windows and the event log list.
  void DrainEvents();

 signals:
  // The event log list's records changed (added, or emptied by a command or a closed window).
  void eventLogChanged();
  // A window opened or closed.
  void windowsChanged();

 private:
  engine::PlayGroup* Group();
  void DropGroup();
  void Relayout();
  void BuildToolBar();

  PlayerDoc& doc_;
  ExportHooks hooks_;
  QToolBar* toolBar_;
  QComboBox* speed_;
  QAction* log_;
  QWidget* area_;
  QGridLayout* grid_;
  std::map<int, CPlayWnd*> windows_;  // by slot
  std::atomic<bool> wakePending_{false};
  std::unique_ptr<engine::PlayGroup> group_;  // last: its pumps stop before the rest goes
};

}  // namespace qv::player::ui
