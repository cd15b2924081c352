// Where the export dialogs plug in: the AVI recording of a play window, the snapshot of its
// shown frame, and the export of a result row's time range. The main frame fills these with
// the dialogs over the engine's export (MakeExportHooks); a command whose hook is empty is
// disabled.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace qv::player::engine {
class PlayWindow;
class Search;
}  // namespace qv::player::engine

namespace qv::player::ui {

class CMPlayWnd;
class PlayerDoc;

struct ExportHooks {
  // Starts (true when it did) AVI recording of `window` into `path` (".avi").
  std::function<bool(QWidget* parent, engine::PlayWindow& window, const QString& path)> startAvi;
  // Stops a running AVI recording of `window`; false when none ran.
  std::function<bool(engine::PlayWindow& window)> stopAvi;
  // The snapshot dialog for the shown frame of `window`; `overlay` when the window shows the
  // time over the picture.
  std::function<void(QWidget* parent, engine::PlayWindow& window, bool overlay)> snapshot;
  // The export dialog for [start, end] of the play list of (server, camera).
  std::function<void(QWidget* parent, engine::Search& search, engine::PlayWindow& window, int64_t start, int64_t end)>
      exportRange;
};

// The hooks with the player's dialogs: the frame rate of a recording, the snapshot's save
// dialog with the frame's default name, the "Image recording" export dialog. `doc` and `play`
// must outlive the hooks.
ExportHooks MakeExportHooks(PlayerDoc& doc, CMPlayWnd& play);

}  // namespace qv::player::ui
