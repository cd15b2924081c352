// The player's windows in a test: a sink that records every message and answers dialogs as the
// test says, a player (engine, document, main window) over a temporary $QV_HOME, recordings
// with frames and events, and a polling wait that keeps the event loop running.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTimer>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/engine/document.h"
#include "player/engine/engine.h"
#include "player/ui/main_frame.h"
#include "player/ui/player_doc.h"
#include "player/ui/ui_sink.h"

namespace qv::player::ui::test {

class TestSink : public UiSink {
 public:
  QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::Icon icon) override;
  bool RunDialog(QDialog& dialog) override;
  QString AskOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return openFile; }
  QString AskSaveFile(QWidget*, const QString&, const QString& path, const QString& filter, const QString&) override {
    saveAsked << path;
    saveFilters << filter;
    return saveFile;
  }
  bool OpenUrl(const QUrl& url) override;
  bool SetUpPrinter(QWidget* parent, QPrinter& printer, bool direct) override;

  QStringList messages;                               // every message shown, in order
  std::deque<QMessageBox::StandardButton> answers;    // the next answers; then Ok, or Yes
  std::function<bool(QDialog&)> onDialog;             // answers modal dialogs; none: declined
  QStringList dialogs;                                // titles of the dialogs run
  QString openFile;
  QString saveFile;
  QStringList saveAsked;                              // the default names of the save dialogs
  QStringList saveFilters;                            // and their filters
  QList<QUrl> urls;
  bool urlResult = true;
  QString printTo;                                    // a PDF file; empty: printing is cancelled
};

// Clicks `button` of a dialog's button box (QDialogButtonBox::Ok, Cancel ...).
void ClickButton(QDialog& dialog, int role);

// A temporary folder removed with the object; $QV_HOME points into it meanwhile.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  QByteArray oldHome_;
  bool hadHome_ = false;
};

// A player as `player COMMAND LINE` starts it, with `folder` as the file list's folder.
class TestPlayer {
 public:
  TestPlayer(const TempHome& home, const std::string& commandLine = {}, std::filesystem::path folder = {});
  ~TestPlayer();

  TestSink sink;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::Document> document;
  std::unique_ptr<PlayerDoc> doc;
  std::unique_ptr<CMainFrame> frame;

  // Selects a source opened from `text` (a recording, a catalogue ...) as the file list does.
  bool SelectSource(const std::string& text, int site = -1, int camera = -1);
  // Runs a first page and waits for it.
  bool SearchAndWait();
};

// Keeps the event loop running until `done` or about `seconds` passed; true when done.
bool WaitFor(const std::function<bool()>& done, int seconds = 30);

// A frame record's shade and time for a recording of server `site`, camera `camera`.
struct EventSpec {
  int16_t server = 0;
  int8_t camera = 0;
  uint32_t code = 0;
  int32_t time = 1714979289;
};
// A recording `folder`/REC_0000 with `frames` frames of each (site, camera) pair and, after
// the frame with index i, the event events[i] when given (media type 1 entries). Frame
// times are one second apart from 1714979289 (index entry) and the header's 2024-05-06.
std::filesystem::path WriteRecording(const std::filesystem::path& folder, const std::vector<std::pair<int, int>>& pairs,
                                     int frames, const std::vector<std::optional<EventSpec>>& events = {},
                                     uint32_t firstTime = 1714979289);
// A 20-byte event record as the list reads it.
std::vector<uint8_t> EventRecord(const EventSpec& spec);
// Appends an event record to `base`.fle (a payload of 4 bytes to `base`.cud); its offset in
// the ".fle" file, which an index entry of media type 1 names.
uint32_t AppendEventRecord(const std::filesystem::path& base, const EventSpec& spec);

}  // namespace qv::player::ui::test
