// The one place where the player asks the person at the screen: message boxes, modal dialogs,
// file dialogs and handing a file or address to the desktop. The default implementation shows
// real Qt dialogs; `--no-message-boxes` writes the messages to standard error and takes the
// default answers; tests answer with a subclass of their own.
//
// Threads: the user-interface thread only.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>

class QDialog;
class QPrinter;
class QWidget;

namespace qv::player::ui {

class UiSink {
 public:
  virtual ~UiSink() = default;

  // Shows `text` with the player's caption and `buttons`; the button that closed the box.
  virtual QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text,
                                                  QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                  QMessageBox::Icon icon = QMessageBox::Information);
  // Runs `dialog` modally; true when it was accepted.
  virtual bool RunDialog(QDialog& dialog);
  // A file to open or to save to; "" when cancelled. `filter` in the player's form
  // ("Text|patterns|Text|patterns||").
  virtual QString AskOpenFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
  virtual QString AskSaveFile(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                              const QString& defaultSuffix);
  // Hands `url` (a file or a web page) to the desktop; false when nothing took it.
  virtual bool OpenUrl(const QUrl& url);
  // Readies `printer`: the printer dialog, or for `direct` printing the default printer (a
  // PDF file asked for when the machine has none). False when cancelled.
  virtual bool SetUpPrinter(QWidget* parent, QPrinter& printer, bool direct);
};

// Messages to standard error with their default answer, dialogs declined: for scripts.
class StderrUiSink : public UiSink {
 public:
  QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::Icon icon) override;
  bool RunDialog(QDialog& dialog) override;
  QString AskOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString AskSaveFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override { return {}; }
  bool SetUpPrinter(QWidget*, QPrinter&, bool) override { return false; }
};

// "RVS Image DB Config(rvs_qv.cfg)|rvs_qv.cfg|Image DB Config(*.nvc)|*.nvc||" as a Qt file
// dialog filter: "RVS Image DB Config(rvs_qv.cfg) (rvs_qv.cfg);;Image DB Config(*.nvc) (*.nvc)".
QString QtFilter(const QString& playerFilter);

// The caption of the player's message boxes.
QString MessageCaption();

}  // namespace qv::player::ui
