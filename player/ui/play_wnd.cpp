/*
 * Builds one play window's widget around an engine play window: a toolbar made from a fixed
 * command table, a speed combo, a position slider, the picture view and four status panes. Each
 * user action (toolbar, key, combo, slider) calls into the engine window. Refresh then reads the
 * engine's status again and sets the enabled actions, the checked Save As, the pane texts, the
 * combo and the slider from it. Commands that open dialogs are wrapped in the engine window's
 * RunPaused. Toolbar and key commands and slider seeks emit commandRan so other views can follow.
 */
#include "player/ui/play_wnd.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "player/ui/img_view.h"
#include "player/ui/player_doc.h"

namespace qv::player::ui {
namespace {

// Handed unchanged to the sink's AskSaveFile; in SaveAs the extension of the chosen path, not the
// filter entry, decides between AVI export and clip saving.
constexpr const char* kSaveAsFilter = "AVI Files (*.avi)|*.avi|IDX&FJP Files (*.idx)|*.idx||";

struct CommandSpec {
  CPlayWnd::Command command;
  const char* text;
  QStyle::StandardPixmap icon;  // SP_CustomBase: text only
};

// The table order is the toolbar order. Each of the 16 Command values appears exactly once, so
// every slot of actions_ gets filled and action() returns a live action for any command.
constexpr CommandSpec kCommands[] = {
    {CPlayWnd::Command::PlayBackward, "Play Backward", QStyle::SP_MediaSeekBackward},
    {CPlayWnd::Command::Pause, "Pause", QStyle::SP_MediaPause},
    {CPlayWnd::Command::PlayForward, "Play Forward", QStyle::SP_MediaPlay},
    {CPlayWnd::Command::Stop, "Stop", QStyle::SP_MediaStop},
    {CPlayWnd::Command::StepBackward, "Step Backward", QStyle::SP_MediaSkipBackward},
    {CPlayWnd::Command::StepForward, "Step Forward", QStyle::SP_MediaSkipForward},
    {CPlayWnd::Command::ZoomIn, "Zoom In", QStyle::SP_CustomBase},
    {CPlayWnd::Command::ZoomOut, "Zoom Out", QStyle::SP_CustomBase},
    {CPlayWnd::Command::ZoomReset, "Zoom 1:1", QStyle::SP_CustomBase},
    {CPlayWnd::Command::Flip, "Flip", QStyle::SP_CustomBase},
    {CPlayWnd::Command::Mirror, "Mirror", QStyle::SP_CustomBase},
    {CPlayWnd::Command::Print, "Print...", QStyle::SP_CustomBase},
    {CPlayWnd::Command::PrintDirect, "Print Direct", QStyle::SP_CustomBase},
    {CPlayWnd::Command::PrintPreview, "Print Preview...", QStyle::SP_CustomBase},
    {CPlayWnd::Command::Snapshot, "Snapshot...", QStyle::SP_CustomBase},
    {CPlayWnd::Command::SaveAs, "Save As...", QStyle::SP_DialogSaveButton},
};

// Only the forward and backward states count as playing. Space uses this test, so a paused,
// stopped or idle window gets PlayForward.
bool Playing(const engine::PlayStatus& s) { return s.state == engine::kStateForward || s.state == engine::kStateBackward; }

}  // namespace

CPlayWnd::CPlayWnd(PlayerDoc& doc, engine::PlayWindow& window, const QString& name, const ExportHooks& hooks,
                   QWidget* parent)
    : QWidget(parent), doc_(doc), window_(window), hooks_(hooks), name_(name) {
  // The object name is built from the server and camera, e.g. server 2 camera 3 gives
  // "playWnd_2_3", so each camera's window gets its own name.
  setObjectName(QString("playWnd_%1_%2").arg(window.server()).arg(window.camera()));
  setAccessibleName(name);
  // Strong focus lets keyPressEvent receive space, the arrows, plus and minus; the slider and
  // combo are set to NoFocus below so these keys reach this widget and not them.
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(1);
  BuildToolBar();
  layout->addWidget(toolBar_);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setAccessibleName("Position");
  slider_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(slider_);
  view_ = new CImgView(doc, window, this);
  view_->SetTitle(name);
  layout->addWidget(view_, 1);
  auto* status = new QHBoxLayout;
  // Pane 0 is frameless and the others are sunken panels; only pane 3 gets stretch 1, so the
  // information line takes the spare width.
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    panes_[i] = new QLabel(this);
    panes_[i]->setFrameShape(i == 0 ? QFrame::NoFrame : QFrame::Panel);
    panes_[i]->setFrameShadow(QFrame::Sunken);
    status->addWidget(panes_[i], i == 3 ? 1 : 0);
  }
  panes_[0]->setFixedWidth(80);
  // A long information line is cut, never widens the window.
  panes_[3]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  panes_[0]->setText(name_);
  // The speed and zoom panes are sized to the sample texts "x 10.0" and "5000%" plus 8 pixels.
  panes_[1]->setMinimumWidth(fontMetrics().horizontalAdvance("x 10.0") + 8);
  panes_[2]->setMinimumWidth(fontMetrics().horizontalAdvance("5000%") + 8);
  layout->addLayout(status);
  // Moving the slider seeks and emits commandRan; an idle window ignores the move. Refresh blocks
  // this signal while it sets the range and value, so its own updates never seek.
  connect(slider_, &QSlider::valueChanged, this, [this](int position) {
    if (window_.Status().state == engine::kStateIdle) return;
    window_.Seek(position);
    emit commandRan();
  });
  // Runs last, because it touches every action, every pane, the combo and the slider.
  Refresh();
}

void CPlayWnd::BuildToolBar() {
  toolBar_ = new QToolBar(this);
  toolBar_->setIconSize(QSize(16, 16));
  for (const CommandSpec& c : kCommands) {
    QAction* a = c.icon == QStyle::SP_CustomBase ? new QAction(c.text, this)
                                                  : new QAction(style()->standardIcon(c.icon), c.text, this);
    // Indexed by the enum value, so action(command) finds the matching entry.
    actions_[static_cast<std::size_t>(c.command)] = a;
    // Each action captures its command by value and goes through Run, the same path the keys take.
    connect(a, &QAction::triggered, this, [this, command = c.command] { Run(command); });
    // Separators go before Flip and before Print. This splits the bar into play and step, zoom,
    // flip and mirror, and print, snapshot and save groups.
    if (c.command == Command::Flip || c.command == Command::Print) toolBar_->addSeparator();
    toolBar_->addAction(a);
  }
  // Checkable so Refresh can show it checked while a clip save or a recording runs; a click in
  // that state stops the save instead of asking for a file.
  action(Command::SaveAs)->setCheckable(true);
  auto* overlay = new QAction("Time", this);
  overlay->setToolTip("Time overlay");
  overlay->setCheckable(true);
  overlay->setChecked(true);
  // Only the view's overlay changes; the snapshot hook is later given the view's current overlay
  // state.
  connect(overlay, &QAction::toggled, this, [this](bool on) { view_->SetInfoOverlay(on); });
  toolBar_->addAction(overlay);
  speed_ = new QComboBox(this);
  speed_->setAccessibleName("Speed");
  speed_->setFocusPolicy(Qt::NoFocus);
  for (const char* label : engine::kSpeedLabels) speed_->addItem(label);
  speed_->setCurrentIndex(engine::kDefaultSpeed);
  toolBar_->addWidget(speed_);
  // activated fires only on a user choice and not on setCurrentIndex, so the index changes made by
  // SetSpeed and Refresh do not call back into SetSpeed.
  connect(speed_, &QComboBox::activated, this, &CPlayWnd::SetSpeed);
}

QAction* CPlayWnd::action(Command command) const { return actions_[static_cast<std::size_t>(command)]; }

// Sends the command to the engine window, then refreshes the controls, repaints the view and emits
// commandRan, whatever the command did.
void CPlayWnd::Run(Command command) {
  switch (command) {
    case Command::PlayBackward: window_.PlayBackward(); break;
    case Command::Pause: window_.Pause(); break;
    case Command::PlayForward: window_.PlayForward(); break;
    case Command::Stop: window_.Stop(); break;
    case Command::StepBackward: window_.StepBackward(); break;
    case Command::StepForward: window_.StepForward(); break;
    case Command::ZoomIn: window_.ZoomIn(); break;
    case Command::ZoomOut: window_.ZoomOut(); break;
    case Command::ZoomReset: window_.ZoomReset(); break;
    case Command::Flip: window_.ToggleFlip(); break;
    case Command::Mirror: window_.ToggleMirror(); break;
    case Command::Print: window_.RunPaused([this] { view_->Print(false); }); break;
    case Command::PrintDirect: window_.RunPaused([this] { view_->Print(true); }); break;
    case Command::PrintPreview: window_.RunPaused([this] { view_->PrintPreview(); }); break;
    case Command::Snapshot:
      // Without a snapshot hook the command does nothing; Refresh also keeps the action disabled
      // in that case.
      if (hooks_.snapshot) window_.RunPaused([this] { hooks_.snapshot(this, window_, view_->infoOverlay()); });
      break;
    case Command::SaveAs: SaveAs(); break;
  }
  Refresh();
  view_->update();
  emit commandRan();
}

// Save as switches recording off when it runs; else asks for a file: ".avi" records what the
// window shows, ".idx" saves the frames as a recording pair.
void CPlayWnd::SaveAs() {
  // Recording is checked before clip saving. A running AVI recording is stopped through the
  // stopAvi hook, and without that hook the click changes nothing.
  if (window_.Recording().recording) {
    if (hooks_.stopAvi) hooks_.stopAvi(window_);
    return;
  }
  if (window_.Status().clipSaving) {
    // The running clip save is toggled off, so no path is needed.
    window_.ToggleClip({});
    return;
  }
  window_.RunPaused([this] {
    const QString path = doc_.sink().AskSaveFile(this, "Save As", {}, kSaveAsFilter, "avi");
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) return;
    // The test ignores case: "clip.IDX" goes to ToggleClip, and "movie.AVI" goes to the startAvi
    // hook.
    if (!path.endsWith(".avi", Qt::CaseInsensitive)) {
      window_.ToggleClip(path.toStdString());  // a refusal comes back as the window's message
    } else if (hooks_.startAvi) {
      hooks_.startAvi(this, window_, path);
    } else {
      doc_.Message("AVI export is not available in this build.", QMessageBox::Ok, QMessageBox::Warning);
    }
  });
}

void CPlayWnd::SetSpeed(int index) {
  // Clamping keeps plus on the last entry and minus on the first in place: -1 becomes 0, and
  // kSpeedCount becomes kSpeedCount - 1.
  index = std::clamp(index, 0, engine::kSpeedCount - 1);
  window_.SetSpeed(index);
  speed_->setCurrentIndex(index);
  Refresh();
}

void CPlayWnd::Refresh() {
  // Everything below is derived from this one status snapshot and one recording status; no play
  // state is kept in the widget.
  const engine::PlayStatus s = window_.Status();
  action(Command::PlayForward)->setEnabled(s.canPlayForward);
  action(Command::PlayBackward)->setEnabled(s.canPlayBackward);
  action(Command::Pause)->setEnabled(s.canPause);
  action(Command::Stop)->setEnabled(s.canStop);
  action(Command::StepForward)->setEnabled(s.canStepForward);
  action(Command::StepBackward)->setEnabled(s.canStepBackward);
  // Snapshot needs a hook and a non-negative position; a negative position also disables the three
  // print commands.
  action(Command::Snapshot)->setEnabled(static_cast<bool>(hooks_.snapshot) && s.position >= 0);
  for (Command c : {Command::Print, Command::PrintDirect, Command::PrintPreview}) action(c)->setEnabled(s.position >= 0);
  const engine::RecordingStatus recording = window_.Recording();
  const bool saving = s.clipSaving || recording.recording;
  // Save As stays enabled while saving, so the running save can be stopped, or when the state is
  // at or above kStateForward.
  action(Command::SaveAs)->setEnabled(saving || s.state >= engine::kStateForward);
  action(Command::SaveAs)->setChecked(saving);
  // Pane 0: the window's name, or what its recording has written so far.
  panes_[0]->setText(recording.recording ? QString("REC %1").arg(recording.frames) : name_);
  panes_[0]->setToolTip(recording.recording ? QString::fromStdString(recording.path) : name_);
  panes_[1]->setText(QString::fromStdString(s.speedText));
  panes_[2]->setText(QString::fromStdString(s.zoomText));
  panes_[3]->setText(QString::fromStdString(s.info));
  // Follows the engine's speed index. setCurrentIndex does not emit activated, so this does not
  // loop into SetSpeed.
  if (speed_->currentIndex() != s.speedIndex) speed_->setCurrentIndex(s.speedIndex);
  // Blocks valueChanged until Refresh returns, so the range and value set here never seek.
  const QSignalBlocker block(slider_);
  // With count 0 or 1 the range is 0..0. With 250 frames it is 0..249 and the page step is 25.
  slider_->setRange(0, std::max(0, s.count - 1));
  slider_->setPageStep(std::max(1, s.count / 10));
  // Left alone while the user holds the slider; a negative position is shown as 0.
  if (!slider_->isSliderDown()) slider_->setValue(std::max(0, s.position));
}

void CPlayWnd::OnFrame() {
  // Unlike Run, this emits no commandRan.
  Refresh();
  view_->update();
}

void CPlayWnd::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space: Run(Playing(window_.Status()) ? Command::Pause : Command::PlayForward); break;
    case Qt::Key_Right: Run(Command::StepForward); break;
    case Qt::Key_Left: Run(Command::StepBackward); break;
    case Qt::Key_Plus: SetSpeed(speed_->currentIndex() + 1); break;
    case Qt::Key_Minus: SetSpeed(speed_->currentIndex() - 1); break;
    // Other keys go to QWidget and return before accept.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace qv::player::ui
