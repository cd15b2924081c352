// player: the desktop player. Searches recordings of recording servers, local stores, exported
// folders and single recordings, and plays up to nine cameras side by side.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "player/engine/document.h"
#include "player/engine/engine.h"
#include "player/engine/instance.h"
#include "player/ui/main_frame.h"
#include "player/ui/player_doc.h"
#include "player/ui/ui_sink.h"

namespace {

constexpr const char* kHelp =
    "Usage: player [--no-message-boxes] [COMMAND LINE]\n"
    "\n"
    "The desktop player: searches and plays the recordings of recording servers (Network Image\n"
    "Providers), of the local recording manager, of exported folders and single recordings.\n"
    "\n"
    "COMMAND LINE (as the live-view control passes it; the words may be one argument or many):\n"
    "  mode=REMOTE param=IP,PORT,NAME,USER,PASSWORD sid=SITE cid=CAMERA stime=MM-DD HH:MM etime=MM-DD HH:MM\n"
    "  mode=LOCAL param=INDEX sid=... cid=... stime=... etime=...\n"
    "  mode=FOLDER sid=... cid=... stime=... etime=...   (the working folder is the source)\n"
    "  selects the server, site and camera, searches the period and plays the first result.\n"
    "  A line that cannot be used is ignored: the player opens empty.\n"
    "\n"
    "Options:\n"
    "  --no-message-boxes  write messages to standard error with their default answer (scripts)\n"
    "  --help              this text\n"
    "\n"
    "Files: qv_model.txt next to the program (required); player.cfg next to the program, or in\n"
    "$QV_HOME when that folder cannot be written; window layout in $QV_HOME/player-window.ini.\n"
    "Only one player runs per user. Exit codes: 0 closed, 1 could not start.\n";

}  // namespace

int main(int argc, char** argv) {
  // --help and -h are checked in the raw arguments before QApplication exists, so the text prints
  // and the program exits with 0 without starting the interface.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
  QApplication app(argc, argv);
  QApplication::setApplicationName("player");
  using namespace qv::player;
  // Messages go to dialogs unless --no-message-boxes appears anywhere in the arguments, which
  // swaps in the standard-error sink.
  std::unique_ptr<ui::UiSink> sink = std::make_unique<ui::UiSink>();
  std::string commandLine;
  // Every other argument is joined with single spaces, so "stime=01-02" and "10:00" given
  // separately arrive as "stime=01-02 10:00".
  for (const QString& arg : QApplication::arguments().mid(1)) {
    if (arg == "--no-message-boxes") {
      sink = std::make_unique<ui::StderrUiSink>();
      continue;
    }
    commandLine += (commandLine.empty() ? "" : " ") + arg.toStdString();
  }

  // A failed instance lock ends the run with exit code 1.
  auto lock = engine::AcquireInstance();
  if (!lock) {
    sink->ShowMessage(nullptr, QString::fromStdString(lock.error().message), QMessageBox::Ok,
                      lock.error().code == 1 ? QMessageBox::Information : QMessageBox::Critical);
    return 1;
  }
  auto engine = engine::Engine::Create({});
  if (!engine) {
    sink->ShowMessage(nullptr, QString::fromStdString(engine.error().message), QMessageBox::Ok, QMessageBox::Critical);
    return 1;
  }
  // Like the steps before it, a creation failure is reported and ends the run with code 1.
  auto document = engine::Document::Create(commandLine);
  if (!document) {
    sink->ShowMessage(nullptr, QString::fromStdString(document.error().message), QMessageBox::Ok, QMessageBox::Critical);
    return 1;
  }
  // The document, the sink and the frame live until exec returns, so the references the document
  // and the window keep stay valid.
  ui::PlayerDoc doc(**engine, **document, *sink);
  std::error_code ec;
  // A failure to read the working folder is not reported: ec holds the error and current_path
  // returns an empty path.
  ui::CMainFrame frame(doc, std::filesystem::current_path(ec));
  frame.show();
  // The start request is handled only after show, as CMainFrame requires.
  frame.ConsumeStartRequest();
  return QApplication::exec();
}
