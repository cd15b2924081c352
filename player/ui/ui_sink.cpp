/*
 * Shows the player's questions with real Qt dialogs, and answers them without a screen in
 * StderrUiSink. File dialogs take the player's pipe-separated filter, which QtFilter turns into
 * Qt's form, and message boxes carry the product name as their caption. SetUpPrinter builds on
 * RunDialog and AskSaveFile, so a subclass that overrides those two also changes how printing is
 * set up.
 */
#include "player/ui/ui_sink.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>

#include <cstdio>

#include "player/engine/instance.h"

namespace qv::player::ui {

QString MessageCaption() { return QString::fromStdString(engine::ProductName()); }

// Pairs the non-empty pieces as text and patterns, and drops a trailing piece that has no
// patterns. Semicolons between patterns become spaces, the separator Qt expects: "Files|*.a;*.b||"
// gives "Files (*.a *.b)".
QString QtFilter(const QString& playerFilter) {
  const QStringList parts = playerFilter.split('|', Qt::SkipEmptyParts);
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return filters.join(";;");
}

QMessageBox::StandardButton UiSink::ShowMessage(QWidget* parent, const QString& text,
                                                QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) {
  QMessageBox box(icon, MessageCaption(), text, buttons, parent);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool UiSink::RunDialog(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

QString UiSink::AskOpenFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, folder, QtFilter(filter));
}

QString UiSink::AskSaveFile(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                            const QString& defaultSuffix) {
  // Uses a dialog object rather than the static helper so that the default suffix can be set; a
  // name typed without a suffix gets it.
  QFileDialog dialog(parent, caption, path, QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(defaultSuffix);
  // Cancelling, or accepting with no file chosen, returns an empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

bool UiSink::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool UiSink::SetUpPrinter(QWidget* parent, QPrinter& printer, bool direct) {
  if (!direct) {
    QPrintDialog dialog(&printer, parent);
    return RunDialog(dialog);
  }
  // Direct printing with a default printer leaves `printer` as it is.
  if (!QPrinterInfo::defaultPrinter().isNull()) return true;
  // Without a default printer, the output goes to a PDF file the person names, and cancelling that
  // dialog cancels the printing.
  const QString file = AskSaveFile(parent, "Print to File", "frame.pdf", "PDF Files (*.pdf)|*.pdf||", "pdf");
  if (file.isEmpty()) return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  return true;
}

QMessageBox::StandardButton StderrUiSink::ShowMessage(QWidget*, const QString& text,
                                                      QMessageBox::StandardButtons buttons, QMessageBox::Icon) {
  std::fprintf(stderr, "player: %s\n", text.toLocal8Bit().constData());
  // The answer is the first of Ok, Yes, Cancel and No that is present in `buttons`, so Yes|No
  // gives Yes. A set holding none of them still gives Ok.
  for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Cancel, QMessageBox::No})
    if (buttons & b) return b;
  return QMessageBox::Ok;
}

bool StderrUiSink::RunDialog(QDialog& dialog) {
  std::fprintf(stderr, "player: dialog \"%s\" declined\n", dialog.windowTitle().toLocal8Bit().constData());
  return false;
}

}  // namespace qv::player::ui
