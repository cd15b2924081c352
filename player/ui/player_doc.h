// The windows' side of the player's document: the engine and the stored document, what the
// user selected (a source with its server, site and camera, and the title of that choice), the
// search over the selected source, and the one place messages go through. The views tell each
// other what changed through its signals, as views of one document do.
//
// Threads: the user-interface thread; messageFn() may be called from any thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "player/engine/document.h"
#include "player/engine/engine.h"
#include "player/engine/search.h"
#include "player/ui/ui_sink.h"

namespace qv::player::ui {

// What the search and the play windows work on.
struct Selection {
  std::shared_ptr<engine::Source> source;  // null: nothing to search
  int mode = 0;      // 1 recording server, 2 local source, 3 folder or single recording; 0 none
  int root = -1;     // mode 1: the server's index; mode 2: the local index
  int site = -1;     // the server index of recordings and play lists; -1 all
  int camera = -1;   // 1-6; -1 all
  QString title;     // "server", "server/site" or "server/site/camera"
  std::vector<engine::SiteInfo> sites;  // the video servers the source knows
};

class PlayerDoc : public QObject {
  Q_OBJECT
 public:
  // `engine`, `document` and `sink` must outlive the object.
  PlayerDoc(engine::Engine& engine, engine::Document& document, UiSink& sink);
  ~PlayerDoc() override;

  engine::Engine& engine() { return engine_; }
  engine::Document& document() { return document_; }
  UiSink& sink() { return sink_; }
  // The window message boxes are shown over (the main window).
  void SetDialogParent(QWidget* parent) { parent_ = parent; }
  QWidget* dialogParent() const { return parent_; }

  const Selection& selection() const { return selection_; }
  // A new selection: the search is kept when the source stays, else a new one is made (the
  // old one's play windows are closed first, see searchReplacing).
  void Select(Selection selection);
  // The search over the selected source; null without one. A worker running a page holds it
  // (and the source) through searchShared().
  engine::Search* search() const { return search_.get(); }
  std::shared_ptr<engine::Search> searchShared() const { return search_; }
  // The selection's server and camera written into the search form (before a page runs: a
  // running page reads the form).
  void ApplySelectionToForm();

  // A message box with OK (information), on the user-interface thread.
  QMessageBox::StandardButton Message(const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                      QMessageBox::Icon icon = QMessageBox::Information);
  // Stores the document ("player.cfg"); a failure is shown.
  void SaveDocument();
  // The "Log Configuration" dialog over `parent`: OK stores the column option bits (the event
  // log's columns and the captions of recordings) and tells optionBitsChanged. True on OK.
  bool ConfigureLog(QWidget* parent);
  // For the engine: shows its text through Message, queued to the user-interface thread.
  engine::MessageFn messageFn();

  // Tells the views that a search page is about to run (play lists are rewritten) and that
  // one ran (rows to show). Called by the search view.
  void NotifySearchRunning() { emit searchRunning(); }
  void NotifySearchDone() { emit searchDone(); }

 signals:
  void selectionChanged();
  // The search goes: play windows over its play lists must close now.
  void searchReplacing();
  void searchRunning();
  void searchDone();
  // The column option bits changed (event log columns, captions).
  void optionBitsChanged(int32_t bits);

 private:
  engine::Engine& engine_;
  engine::Document& document_;
  UiSink& sink_;
  QPointer<QWidget> parent_;
  Selection selection_;
  std::shared_ptr<engine::Search> search_;
};

}  // namespace qv::player::ui
