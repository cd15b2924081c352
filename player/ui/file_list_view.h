// The file list: a folder's sub-folders and files with their icons and five columns ("File
// Name", "Size", "Last Modified", "Start Time", "End Time"), sorted by a column's header.
// Opening a folder lists it (and selects it when it holds a catalogue or folder configuration);
// an index file becomes the selection; a video opens in the desktop's application for it.
// Delete asks first and removes a recording's index and data file together.
#pragma once

#include <QTreeWidget>
#include <QWidget>

#include <filesystem>

class QLineEdit;

namespace qv::player::ui {

class PlayerDoc;

class CFileListView : public QWidget {
  Q_OBJECT
 public:
  // Lists `folder` (the working folder of the process at start).
  CFileListView(PlayerDoc& doc, const std::filesystem::path& folder, QWidget* parent);

  const std::filesystem::path& folder() const { return folder_; }
  QTreeWidget* list() const { return list_; }
  // The row of `name`, null when not listed.
  QTreeWidgetItem* Row(const QString& name) const;

 public slots:
  void SetFolder(const std::filesystem::path& folder);
  void Refresh();
  void Up();
  // Opens the row as a double click does.
  void OpenRow(QTreeWidgetItem* item);
  // Deletes the current row after asking.
  void DeleteRow();

 private:
  void Select(const std::filesystem::path& path, bool quiet);
  void OpenWithDesktop(const std::filesystem::path& path);
  void ShowContextMenu(const QPoint& at);

  PlayerDoc& doc_;
  std::filesystem::path folder_;
  QLineEdit* path_;
  QTreeWidget* list_;
};

}  // namespace qv::player::ui
