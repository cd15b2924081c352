// The picture area of a play window: the newest picture the pump handed over, centred at its
// shown size (or fitted), "Image Not Found" for a missing frame, the time overlay when it is
// on. Painting only copies the picture out of the engine under its short lock: the user
// interface never waits for a pump. It also prints the shown frame with its text block
// (Print, Print direct, Print preview).
#pragma once

#include <QString>
#include <QWidget>

#include "player/engine/play.h"

class QPainter;
class QPrinter;

namespace qv::player::ui {

class PlayerDoc;

class CImgView : public QWidget {
  Q_OBJECT
 public:
  CImgView(PlayerDoc& doc, engine::PlayWindow& window, QWidget* parent);

  void SetTitle(const QString& title) { title_ = title; }
  const QString& title() const { return title_; }
  void SetInfoOverlay(bool on);
  bool infoOverlay() const { return overlay_; }
  void SetFit(bool fit);
  bool fit() const { return fit_; }
  // Pictures painted so far (the benchmark compares them with the frames due).
  uint64_t paintedPictures() const { return painted_; }
  const QString& firstDescription() const { return descriptions_[0]; }
  const QString& secondDescription() const { return descriptions_[1]; }

  // Draws `picture` into `target`: centred at its shown size, or, when fitting and not zoomed,
  // scaled by the target's shorter side over the picture's longer side.
  static void DrawPicture(QPainter& painter, const QRect& target, const engine::Picture& picture, bool fit,
                          bool overlay);

 public slots:
  // Asks for the descriptions, then prints through the printer dialog (or, `direct`, the
  // default printer). Cancel in the descriptions clears them and prints nothing.
  void Print(bool direct = false);
  void PrintPreview();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool AskDescriptions();
  void RenderPage(QPrinter& printer);

  PlayerDoc& doc_;
  engine::PlayWindow& window_;
  QString title_;
  QString descriptions_[2];
  bool overlay_ = true;
  bool fit_ = true;
  uint64_t lastSequence_ = 0;
  uint64_t painted_ = 0;
};

}  // namespace qv::player::ui
