// The server tree: "Network Sites" with the recording servers of the document and "New...",
// "Local Sites" with the local recording manager and the imported image databases. Opening a
// server runs its login and configuration (or the reading of the local configuration) on a
// worker while the tree shows the busy cursor and stays usable; the video servers and cameras
// of the answer appear under it. A refused login offers the server dialog twice more. The
// context menu adds, edits and deletes servers, sets the relay host, imports an image database
// and opens a server's or site's web page.
#pragma once

#include <QTreeWidget>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "player/engine/document.h"
#include "player/ui/background_worker.h"

namespace qv::player::ui {

class PlayerDoc;

class CSrvTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  // Item data (Qt::UserRole): roots 1 and 2, a server its index (bit 24 once opened), a site
  // its id, a camera its number. The kind is under kRoleKind.
  static constexpr int kRoleKind = Qt::UserRole + 1;
  enum Kind { kRoot = 1, kServer, kSite, kCamera, kNew };
  static constexpr int kOpenedBit = 1 << 24;

  CSrvTreeView(PlayerDoc& doc, QWidget* parent);

  // The server item of root `mode` (1 or 2) with index `index`; null when there is none.
  QTreeWidgetItem* ServerItem(int mode, int index) const;
  bool busy() const { return worker_.busy(); }

  // Selects and opens the server a start request names (modes 1 and 2).
  void ConsumeStartRequest();

 public slots:
  void NewServer();
  void EditServer();
  void DeleteServer();
  void RelaySettings();
  void ImportImageDb();
  void OpenWebPage();
  // Opens (or, when open, selects) a server item.
  void OpenServer(QTreeWidgetItem* item, int attempt = 1);
  // Rebuilds the server items from the document (after the server lists changed it).
  void Reload();

 signals:
  // The document's server list changed (added, edited, deleted).
  void serversChanged();

 private:
  struct Opened {
    std::shared_ptr<engine::Source> source;
    std::vector<engine::SiteInfo> sites;
  };
  using Key = std::pair<int, int>;  // root mode, index

  static Key KeyOf(const QTreeWidgetItem* item);
  QTreeWidgetItem* ServerOf(QTreeWidgetItem* item) const;
  QTreeWidgetItem* AddServerItem(QTreeWidgetItem* root, const QString& name, int index);
  void OnCurrentChanged(QTreeWidgetItem* item);
  void OnOpened(QTreeWidgetItem* item, int attempt, Result<engine::OpenedSource>& opened);
  void OnRefused(QTreeWidgetItem* item, int attempt, const QString& message);
  void ShowOpened(QTreeWidgetItem* item, const Opened& opened);
  void CloseServer(QTreeWidgetItem* item);
  void ContinueStartRequest(QTreeWidgetItem* server);
  void SelectItem(QTreeWidgetItem* item);
  void SaveDocument();
  void ShowContextMenu(const QPoint& at);

  PlayerDoc& doc_;
  QTreeWidgetItem* network_;
  QTreeWidgetItem* local_;
  std::map<Key, Opened> opened_;
  BackgroundWorker worker_;  // last: joined before the rest goes
};

}  // namespace qv::player::ui
