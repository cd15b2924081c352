/*
 * Paints the play window's current picture and prints it with a text block. paintEvent fills the
 * widget black, takes a copy of the picture from the window and hands it to DrawPicture. A picture
 * counts as painted only when its sequence number differs from the last one. Print and
 * PrintPreview first ask for the two descriptions, then render through RenderPage, which lays out
 * the engine's text lines and fits the same picture below them.
 */
#include "player/ui/img_view.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

#include "player/engine/print_text.h"
#include "player/ui/describe_dialog.h"
#include "player/ui/player_doc.h"

namespace qv::player::ui {
namespace {

// The time overlay is cut to this many characters.
constexpr int kOverlayCharacters = 25;

// No pixels are copied: the image uses 3 bytes per pixel in blue-green-red order, with rows
// exactly width*3 bytes long. DrawPicture checks pixels.size() against that before calling this.
QImage ImageOf(const engine::Picture& p) {
  // A view on the copied pixels; drawn before `p` goes.
  return QImage(p.pixels.data(), p.width, p.height, p.width * 3, QImage::Format_BGR888);
}

}  // namespace

CImgView::CImgView(PlayerDoc& doc, engine::PlayWindow& window, QWidget* parent)
    : QWidget(parent), doc_(doc), window_(window) {
  setAccessibleName("Picture");
  setAccessibleDescription("The shown frame of the play window");
  // paintEvent fills the whole rect itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(80, 60);
  setFocusPolicy(Qt::NoFocus);
}

void CImgView::SetInfoOverlay(bool on) {
  overlay_ = on;
  update();
}

void CImgView::SetFit(bool fit) {
  fit_ = fit;
  update();
}

void CImgView::DrawPicture(QPainter& painter, const QRect& target, const engine::Picture& p, bool fit, bool overlay) {
  // A picture with a position but no frame shows text instead. The font is 32 pixels at 96 DPI
  // scaled by the device's DPI, capped at a quarter of the target's height, and at least 8. For
  // example, a 200-pixel-high target at 96 DPI gives min(32, 50) = 32.
  if (p.position >= 0 && !p.framePresent) {
    QFont font = painter.font();
    font.setPixelSize(std::max(8, std::min(32 * painter.device()->logicalDpiY() / 96, target.height() / 4)));
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.drawText(target, Qt::AlignCenter, "Image Not Found");  // in the painter's pen
    return;
  }
  // Nothing is drawn when there is no image, a size is not positive, or there are fewer than
  // width*height*3 bytes. For example, 640x480 needs 921600 bytes.
  if (!p.hasImage || p.width <= 0 || p.height <= 0 || p.pixels.size() < static_cast<std::size_t>(p.width) * p.height * 3)
    return;
  const QImage image = ImageOf(p);
  // A shown size of 0 in either direction falls back to the picture's own size.
  QSize size(p.shownWidth > 0 ? p.shownWidth : p.width, p.shownHeight > 0 ? p.shownHeight : p.height);
  // Fitting holds while the zoom is 1.0; a zoomed picture is shown at its zoomed size.
  if (fit && size == QSize(p.width, p.height)) {
    // Example: a 704x576 picture in a 400x300 target gives a scale of 300/704 ≈ 0.426 and a drawn
    // size of 300x245.
    const double scale =
        static_cast<double>(std::min(target.width(), target.height())) / std::max(image.width(), image.height());
    size = QSize(static_cast<int>(image.width() * scale), static_cast<int>(image.height() * scale));
  }
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(target.center());
  // Smooth scaling only where it shows: a picture drawn much smaller than it is (nine D1
  // windows) is sampled, which keeps each paint short.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, size.width() * 2 > image.width());
  painter.drawImage(placed, image);
  if (overlay && !p.timeOverlay.empty()) {
    // Drawn as into the picture: its top-left corner, a size that follows the picture's.
    const double scale = static_cast<double>(size.height()) / p.height;
    QFont font("Sans Serif");
    font.setPixelSize(std::max(6, static_cast<int>(std::max(11, p.height / 24) * scale)));
    // save and restore keep the font, the opaque background and the clip from leaking into the
    // caller's painter, which RenderPage goes on using.
    painter.save();
    painter.setFont(font);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(QColor(0xFF, 0xFF, 0xFA));
    painter.setPen(Qt::black);
    painter.setClipRect(placed);
    // The baseline sits at the ascent plus 2, so the text's top starts 2 pixels inside the
    // picture's corner.
    painter.drawText(placed.topLeft() + QPoint(2, 2 + painter.fontMetrics().ascent()),
                     QString::fromStdString(p.timeOverlay).left(kOverlayCharacters));
    painter.restore();
  }
}

void CImgView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.setPen(Qt::white);
  // The picture is a local copy that lives for the whole paint, which the image view made by
  // ImageOf relies on.
  const engine::Picture picture = window_.TakePicture();
  DrawPicture(painter, rect(), picture, fit_, overlay_);
  // Repaints of the same picture, such as after a resize or an expose, are not counted.
  if (picture.sequence != lastSequence_) {
    lastSequence_ = picture.sequence;
    ++painted_;
  }
}

bool CImgView::AskDescriptions() {
  CDescribeDlg dialog(window(), descriptions_[0], descriptions_[1]);
  // The dialog opens with the previous descriptions. Cancel clears both and stops the print. Ok
  // keeps each one cut to kDescriptionMax characters.
  if (!doc_.sink().RunDialog(dialog)) {
    descriptions_[0].clear();
    descriptions_[1].clear();
    return false;
  }
  descriptions_[0] = dialog.first().left(engine::kDescriptionMax);
  descriptions_[1] = dialog.second().left(engine::kDescriptionMax);
  return true;
}

void CImgView::Print(bool direct) {
  if (!AskDescriptions()) return;
  QPrinter printer(QPrinter::HighResolution);
  // Nothing is rendered when the sink's printer setup returns false.
  if (!doc_.sink().SetUpPrinter(window(), printer, direct)) return;
  RenderPage(printer);
}

void CImgView::PrintPreview() {
  if (!AskDescriptions()) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, window());
  // The preview asks for the page each time it redraws, and each request renders the page again
  // into the preview's printer.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { RenderPage(*p); });
  doc_.sink().RunDialog(preview);
}

// The text block from the top of the page, its lines from the centre less 1200 units, then
// the frame fitted into the rest of the page.
void CImgView::RenderPage(QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    doc_.Message("The printer cannot be used.", QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  // Device pixels per print unit: the printer's resolution divided by kPrintUnitsPerInch.
  const double unit = printer.resolution() / static_cast<double>(engine::kPrintUnitsPerInch);
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  // Only the printable rectangle's size is used, since a printer painter's origin is already at
  // that rectangle's corner.
  const QRect area(0, 0, page.width(), page.height());
  const engine::Picture picture = window_.TakePicture();
  const auto lines = engine::PrintTextBlock(doc_.engine(), window_.CurrentRecord(), picture.listTime,
                                            title_.toStdString(), descriptions_[0].toStdString(),
                                            descriptions_[1].toStdString());
  QFont font("Sans Serif");
  font.setPointSize(10);
  painter.setFont(font);
  // Left-aligned lines start kPrintLeftFromCentre units left of the page's centre, clamped to 0
  // when that would fall off the page.
  const int left = area.width() / 2 - static_cast<int>(engine::kPrintLeftFromCentre * unit);
  const int lineHeight = painter.fontMetrics().height();
  int y = 0;
  for (const engine::PrintLine& line : lines) {
    const QString text = QString::fromStdString(line.text);
    if (line.centred)
      painter.drawText(QRect(0, y, area.width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, text);
    else
      painter.drawText(QRect(std::max(0, left), y, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignTop, text);
    // Each line moves down by its own advance in print units. The font height only sizes the
    // line's box.
    y += static_cast<int>(line.advance * unit);
  }
  // The picture is always fitted into the space left below the text, which is kept at least one
  // pixel high.
  DrawPicture(painter, QRect(0, y, area.width(), std::max(1, area.height() - y)), picture, true, overlay_);
  painter.end();
}

}  // namespace qv::player::ui
