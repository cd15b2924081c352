// One play window: the play list of one server's camera in its picture area, with its own
// toolbar (backward, pause, forward, stop, steps, zoom, flip, mirror, overlay, print,
// snapshot, save as), speed combo and position slider (dragging seeks), and the status panes
// (name, or "REC" and the frames written while recording; speed; zoom; the frame's
// information line). Keys: space pauses and plays on, the
// arrows step, + and - change the speed. Every command goes to the engine's play window; what
// the toolbar enables follows the engine's status.
#pragma once

#include <QWidget>

#include <array>

#include "player/engine/play.h"
#include "player/ui/export_hooks.h"

class QAction;
class QComboBox;
class QLabel;
class QSlider;
class QToolBar;

namespace qv::player::ui {

class CImgView;
class PlayerDoc;

class CPlayWnd : public QWidget {
  Q_OBJECT
 public:
  // The commands of a play window (its toolbar, the result list's context menu).
  enum class Command {
    PlayBackward, Pause, PlayForward, Stop, StepBackward, StepForward, ZoomIn, ZoomOut, ZoomReset,
    Flip, Mirror, Print, PrintDirect, PrintPreview, Snapshot, SaveAs,
  };

  // `window` and `hooks` must outlive this widget.
  CPlayWnd(PlayerDoc& doc, engine::PlayWindow& window, const QString& name, const ExportHooks& hooks,
           QWidget* parent);

  engine::PlayWindow& window() { return window_; }
  CImgView* view() const { return view_; }
  QComboBox* speedCombo() const { return speed_; }
  QSlider* slider() const { return slider_; }
  QToolBar* toolBar() const { return toolBar_; }
  // Pane 0 name, 1 speed, 2 zoom, 3 information line.
  QLabel* pane(int index) const { return panes_[static_cast<std::size_t>(index)]; }
  QAction* action(Command command) const;

  void Run(Command command);
  // Moves the speed combo (and the window's speed) to entry `index`.
  void SetSpeed(int index);
  // Brings the toolbar, combo, slider and panes up to the engine's status.
  void Refresh();
  // A new picture was handed over: repaint and refresh.
  void OnFrame();

 signals:
  // A command ran (the event log may have been emptied).
  void commandRan();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildToolBar();
  void SaveAs();

  PlayerDoc& doc_;
  engine::PlayWindow& window_;
  const ExportHooks& hooks_;
  QString name_;
  QToolBar* toolBar_;
  QComboBox* speed_;
  QSlider* slider_;
  CImgView* view_;
  std::array<QLabel*, 4> panes_{};
  std::array<QAction*, 16> actions_{};
};

}  // namespace qv::player::ui
