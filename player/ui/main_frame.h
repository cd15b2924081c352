// The player's main window: on the left the server tree, the server lists and the file list
// (as tabs), the search form and the result list; on the right the multi-camera window above
// the event log list. Menus and a toolbar reach the commands of the views; the geometry and
// the splitter positions are kept between runs.
#pragma once

#include <QMainWindow>

#include <filesystem>

class QSplitter;
class QTabWidget;

namespace qv::player::ui {

class CFileListView;
class CLogView;
class CMPlayWnd;
class CMngListView;
class CRvsListView;
class CSearchResultView;
class CSearchView;
class CSrvTreeView;
class PlayerDoc;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  // `folder`: the file list's folder (the working folder of the process).
  CMainFrame(PlayerDoc& doc, const std::filesystem::path& folder, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Acts on the start request of the command line (the tree, or for a folder the file list's
  // folder, then the search and the first row). Call once the window is shown.
  void ConsumeStartRequest();

  CSrvTreeView* tree() const { return tree_; }
  CRvsListView* rvsList() const { return rvsList_; }
  CMngListView* mngList() const { return mngList_; }
  CFileListView* fileList() const { return files_; }
  CSearchView* searchView() const { return search_; }
  CSearchResultView* resultView() const { return results_; }
  CMPlayWnd* playArea() const { return play_; }
  CLogView* logView() const { return log_; }
  QTabWidget* tabs() const { return tabs_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void RestoreLayout();
  void SaveLayout();
  void ConsumeFolderRequest();
  void OnSelectionChanged();

  PlayerDoc& doc_;
  QSplitter* main_;
  QSplitter* left_;
  QSplitter* right_;
  QTabWidget* tabs_;
  CSrvTreeView* tree_;
  CRvsListView* rvsList_;
  CMngListView* mngList_;
  CFileListView* files_;
  CSearchView* search_;
  CSearchResultView* results_;
  CMPlayWnd* play_;
  CLogView* log_;
};

}  // namespace qv::player::ui
