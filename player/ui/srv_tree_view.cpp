/*
 * Keeps the server tree. It has two roots with item data 1 for network and 2 for local, and under
 * them server items holding their index. Once a server is opened it also has site and camera items
 * holding site id and camera number, and kRoleKind tells the kinds apart. Opening runs a job on
 * the worker; the result is cached in opened_ under a (root, index) key, shown as children, and
 * marked by the opened bit. Changing the current item builds a Selection for the document, opening
 * the server first when needed. A pending start request follows the same path down to its camera.
 */
#include "player/ui/srv_tree_view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QUrl>

#include "player/ui/import_dialog.h"
#include "player/ui/player_doc.h"
#include "player/ui/qlnk_dialog.h"
#include "player/ui/server_dialog.h"

namespace qv::player::ui {
namespace {

// Null items give 0, as do items with no kind set.
int KindOf(const QTreeWidgetItem* item) { return item ? item->data(0, CSrvTreeView::kRoleKind).toInt() : 0; }

// The child of `kind` whose item data (masked) is `data`.
QTreeWidgetItem* ChildWithData(QTreeWidgetItem* parent, int kind, int data, int mask = ~0) {
  // A null parent gives null, so lookups chain: a missing site makes the camera lookup null too.
  // The mask drops bits before comparing, as ServerItem does with the opened bit.
  if (!parent) return nullptr;
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* child = parent->child(i);
    if (KindOf(child) == kind && (child->data(0, Qt::UserRole).toInt() & mask) == data) return child;
  }
  return nullptr;
}

QString CameraText(const engine::CameraInfo& c) {
  // A nameless camera shows its number, e.g. "Camera 3".
  return c.name.empty() ? QString("Camera %1").arg(c.number) : QString::fromStdString(c.name);
}

}  // namespace

CSrvTreeView::CSrvTreeView(PlayerDoc& doc, QWidget* parent) : QTreeWidget(parent), doc_(doc), worker_(this) {
  setObjectName("serverTree");
  setAccessibleName("Server tree");
  setHeaderHidden(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  network_ = new QTreeWidgetItem(this, {"Network Sites"});
  local_ = new QTreeWidgetItem(this, {"Local Sites"});
  // These values become the first half of every Key and the mode that ServerItem takes.
  network_->setData(0, Qt::UserRole, 1);
  local_->setData(0, Qt::UserRole, 2);
  network_->setData(0, kRoleKind, kRoot);
  local_->setData(0, kRoleKind, kRoot);
  // Reload runs before the signals are connected, so filling the tree triggers none of the
  // handlers.
  Reload();
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { OnCurrentChanged(item); });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    // Expanding an unopened server starts opening it; an opened one has the bit set and is left
    // alone.
    if (KindOf(item) == kServer && !(item->data(0, Qt::UserRole).toInt() & kOpenedBit)) OpenServer(item);
  });
  connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    if (KindOf(item) == kNew) NewServer();
  });
  connect(this, &QWidget::customContextMenuRequested, this, &CSrvTreeView::ShowContextMenu);
}

QTreeWidgetItem* CSrvTreeView::AddServerItem(QTreeWidgetItem* root, const QString& name, int index) {
  auto* item = new QTreeWidgetItem({name});
  item->setData(0, Qt::UserRole, index);
  item->setData(0, kRoleKind, kServer);
  // The indicator lets an unopened, childless server be expanded, which is what starts the
  // opening.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  // On the network root the new item goes before the trailing "New..." item, which therefore stays
  // last.
  if (root == network_ && root->childCount() > 0 && KindOf(root->child(root->childCount() - 1)) == kNew)
    root->insertChild(root->childCount() - 1, item);
  else
    root->addChild(item);
  // An entry already in opened_, for example after Reload, gets its sites and cameras back at once
  // without a new job.
  const auto it = opened_.find(KeyOf(item));
  if (it != opened_.end()) ShowOpened(item, it->second);
  return item;
}

void CSrvTreeView::Reload() {
  // Items are deleted but opened_ is kept, so AddServerItem restores the children of servers
  // opened before.
  qDeleteAll(network_->takeChildren());
  qDeleteAll(local_->takeChildren());
  auto* add = new QTreeWidgetItem(network_, {"New..."});
  add->setData(0, kRoleKind, kNew);
  // Each item stores the index the document gives, which later calls pass back to Server and
  // UpdateServer.
  for (const auto& [index, entry] : doc_.document().Servers())
    AddServerItem(network_, QString::fromStdString(entry.name), index);
  const auto locals = doc_.document().LocalSourceNames();
  for (std::size_t i = 0; i < locals.size(); ++i)
    AddServerItem(local_, QString::fromStdString(locals[i]), static_cast<int>(i));
  network_->setExpanded(true);
  local_->setExpanded(true);
}

// Example: network server 4, once opened, holds 4 with the opened bit; the mask gives key {1, 4}.
// An item with no parent gets 0 as the first half.
CSrvTreeView::Key CSrvTreeView::KeyOf(const QTreeWidgetItem* item) {
  const QTreeWidgetItem* root = item->parent();
  return {root ? root->data(0, Qt::UserRole).toInt() : 0, item->data(0, Qt::UserRole).toInt() & ~kOpenedBit};
}

QTreeWidgetItem* CSrvTreeView::ServerItem(int mode, int index) const {
  // A mode other than 1 or 2 gives a null root and so a null result.
  return ChildWithData(mode == 1 ? network_ : mode == 2 ? local_ : nullptr, kServer, index, ~kOpenedBit);
}

QTreeWidgetItem* CSrvTreeView::ServerOf(QTreeWidgetItem* item) const {
  while (item && KindOf(item) != kServer) item = item->parent();
  return item;
}

void CSrvTreeView::OpenServer(QTreeWidgetItem* item, int attempt) {
  // Only one open job runs at a time; a request while busy is dropped.
  if (!item || KindOf(item) != kServer || worker_.busy()) return;
  const Key key = KeyOf(item);
  // An opened server is only reselected, which resends its selection.
  if (opened_.count(key)) {
    SelectItem(item);
    return;
  }
  engine::Document& d = doc_.document();
  engine::OpenJob job = key.first == 1 ? d.OpenServerJob(doc_.engine(), key.second) : d.OpenLocalJob(doc_.engine(), key.second);
  setCursor(Qt::BusyCursor);
  // The callback finds the server again by key, because the item may have been deleted or rebuilt
  // while the job ran; if none is found, the result is dropped.
  worker_.Run<Result<engine::OpenedSource>>(std::move(job), [this, key, attempt](Result<engine::OpenedSource>& opened) {
    unsetCursor();
    if (QTreeWidgetItem* server = ServerItem(key.first, key.second)) OnOpened(server, attempt, opened);
  });
}

void CSrvTreeView::OnOpened(QTreeWidgetItem* item, int attempt, Result<engine::OpenedSource>& opened) {
  if (!opened) {
    // Error code 3 on a network server goes to the login retry; every other failure is shown as a
    // warning.
    if (opened.error().code == 3 && KeyOf(item).first == 1)
      return OnRefused(item, attempt, QString::fromStdString(opened.error().message));
    doc_.Message(QString::fromStdString(opened.error().message), QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  // The result is cached first, so ShowOpened and the later selection read the same sites.
  Opened& o = opened_[KeyOf(item)];
  o.source = std::move(opened->source);
  o.sites = std::move(opened->sites);
  ShowOpened(item, o);
  item->setExpanded(true);
  // If the server was current when opening began, OnCurrentChanged returned early; running it now
  // builds the selection with the source.
  if (currentItem() == item) OnCurrentChanged(item);
  ContinueStartRequest(item);
}

// A refused login: the server dialog with the stored values until the third attempt.
void CSrvTreeView::OnRefused(QTreeWidgetItem* item, int attempt, const QString& message) {
  const int index = KeyOf(item).second;
  const auto entry = doc_.document().Server(index);
  // Each accepted dialog stores the new entry, saves and retries with attempt plus one. Once
  // attempt reaches kLoginAttempts, or the dialog is cancelled or the entry is gone, only the
  // message shows.
  if (entry && attempt < engine::kLoginAttempts) {
    CServerDlg dialog(window(), true, *entry);
    if (doc_.sink().RunDialog(dialog)) {
      doc_.document().UpdateServer(index, dialog.entry());
      item->setText(0, QString::fromStdString(dialog.entry().name));
      SaveDocument();
      return OpenServer(item, attempt + 1);
    }
  }
  doc_.Message(message, QMessageBox::Ok, QMessageBox::Warning);  // "Access Error: Unauthorized"
}

void CSrvTreeView::ShowOpened(QTreeWidgetItem* item, const Opened& opened) {
  qDeleteAll(item->takeChildren());
  // Marks the item opened while keeping its index, so KeyOf still yields the same key.
  item->setData(0, Qt::UserRole, KeyOf(item).second | kOpenedBit);
  for (const engine::SiteInfo& site : opened.sites) {
    // A nameless site shows "S" plus its id, e.g. "S7".
    auto* s = new QTreeWidgetItem(item, {QString::fromStdString(site.name.empty() ? "S" + std::to_string(site.siteId) : site.name)});
    s->setData(0, Qt::UserRole, site.siteId);
    s->setData(0, kRoleKind, kSite);
    for (const engine::CameraInfo& c : site.cameras) {
      auto* camera = new QTreeWidgetItem(s, {CameraText(c)});
      camera->setData(0, Qt::UserRole, c.number);
      camera->setData(0, kRoleKind, kCamera);
    }
  }
}

void CSrvTreeView::CloseServer(QTreeWidgetItem* item) {
  const Key key = KeyOf(item);
  const auto it = opened_.find(key);
  // The selection is cleared only when it uses this server's source, checked before the cache
  // entry is erased.
  if (it != opened_.end() && doc_.selection().source == it->second.source) doc_.Select({});
  opened_.erase(key);
  qDeleteAll(item->takeChildren());
  // Drops the opened bit, so the next expansion or selection opens the server again.
  item->setData(0, Qt::UserRole, key.second);
}

void CSrvTreeView::OnCurrentChanged(QTreeWidgetItem* item) {
  QTreeWidgetItem* server = ServerOf(item);
  // Roots and the "New..." item lie outside any server and change nothing.
  if (!server) return;
  const Key key = KeyOf(server);
  const auto it = opened_.find(key);
  // An unopened server is opened; the selection is made when the job finishes.
  if (it == opened_.end()) return OpenServer(server);
  Selection s;
  s.source = it->second.source;
  s.mode = key.first;
  s.root = key.second;
  s.sites = it->second.sites;
  // Server, site and camera names for the title; the later ones stay empty when a server or site
  // is selected.
  std::string names[3] = {server->text(0).toStdString(), {}, {}};
  if (KindOf(item) == kSite || KindOf(item) == kCamera) {
    QTreeWidgetItem* site = KindOf(item) == kSite ? item : item->parent();
    s.site = site->data(0, Qt::UserRole).toInt();
    names[1] = site->text(0).toStdString();
  }
  if (KindOf(item) == kCamera) {
    s.camera = item->data(0, Qt::UserRole).toInt();
    names[2] = item->text(0).toStdString();
  }
  s.title = QString::fromStdString(engine::SelectionTitle(names[0], names[1], names[2]));
  doc_.Select(std::move(s));
}

void CSrvTreeView::SelectItem(QTreeWidgetItem* item) {
  // setCurrentItem emits nothing for the item already current, so the handler is called directly.
  if (currentItem() == item)
    OnCurrentChanged(item);
  else
    setCurrentItem(item);
}

void CSrvTreeView::ConsumeStartRequest() {
  const engine::StartSelection request = doc_.document().startRequest();
  // Only requests for the network or local root are handled here.
  if (!request.pending() || (request.mode != 1 && request.mode != 2)) return;
  QTreeWidgetItem* server = ServerItem(request.mode, request.serverIndex);
  // A server index with no item drops the request.
  if (!server) {
    doc_.document().ClearStartRequest();
    return;
  }
  setCurrentItem(server);  // opens it
}

void CSrvTreeView::ContinueStartRequest(QTreeWidgetItem* server) {
  const engine::StartSelection request = doc_.document().startRequest();
  // Only the server named by the pending request continues it.
  if (!request.pending() || KeyOf(server) != Key{request.mode, request.serverIndex}) return;
  QTreeWidgetItem* site = ChildWithData(server, kSite, request.siteId);
  QTreeWidgetItem* camera = ChildWithData(site, kCamera, request.cameraId);
  // A missing site or camera drops the request; ChildWithData returns null in both cases.
  if (!camera) {
    doc_.document().ClearStartRequest();
    return;
  }
  // Expands the site so the camera item is visible before it becomes current.
  site->setExpanded(true);
  SelectItem(camera);
}

void CSrvTreeView::NewServer() {
  CServerDlg dialog(window(), false, {});
  if (!doc_.sink().RunDialog(dialog)) return;
  const engine::ServerEntry entry = dialog.entry();
  // The item takes the index returned by the document, not its row in the tree.
  const int index = doc_.document().AddServer(entry);
  AddServerItem(network_, QString::fromStdString(entry.name), index);
  SaveDocument();
}

void CSrvTreeView::EditServer() {
  QTreeWidgetItem* server = ServerOf(currentItem());
  // Only network servers have entries to edit.
  if (!server || KeyOf(server).first != 1) return;
  const int index = KeyOf(server).second;
  const auto entry = doc_.document().Server(index);
  if (!entry) return;
  CServerDlg dialog(window(), true, *entry);
  if (!doc_.sink().RunDialog(dialog)) return;
  // Closing also clears a selection that uses this server's source.
  CloseServer(server);  // the login changed: open it again
  doc_.document().UpdateServer(index, dialog.entry());
  server->setText(0, QString::fromStdString(dialog.entry().name));
  SaveDocument();
}

void CSrvTreeView::DeleteServer() {
  QTreeWidgetItem* server = ServerOf(currentItem());
  if (!server || KeyOf(server).first != 1) return;  // a login still running finds no item
  if (doc_.Message(engine::kMsgConfirmDelete, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question) !=
      QMessageBox::Ok)
    return;
  CloseServer(server);
  // The key is read while the item still exists; closing first clears its cache entry and any
  // selection using it.
  doc_.document().RemoveServer(KeyOf(server).second);
  delete server;
  SaveDocument();
}

void CSrvTreeView::RelaySettings() {
  CQlnkDlg dialog(window(), QString::fromStdString(doc_.document().relayHost()));
  if (!doc_.sink().RunDialog(dialog)) return;
  doc_.document().SetRelayHost(dialog.relayHost().toStdString());
  SaveDocument();
}

void CSrvTreeView::ImportImageDb() {
  CImportDlg dialog(window(), doc_);
  // A negative index means nothing was imported.
  if (!doc_.sink().RunDialog(dialog) || dialog.importedIndex() < 0) return;
  const auto names = doc_.document().LocalSourceNames();
  // The item is named after the last local source name and indexed by the dialog's index.
  AddServerItem(local_, QString::fromStdString(names.back()), dialog.importedIndex());
}

void CSrvTreeView::OpenWebPage() {
  QTreeWidgetItem* item = currentItem();
  QTreeWidgetItem* server = ServerOf(item);
  if (!server) return;
  std::string address;
  // A network server item uses its entry's address and a site item uses its cached site's address;
  // a camera or local server item opens nothing.
  if (KindOf(item) == kServer && KeyOf(server).first == 1) {
    if (const auto entry = doc_.document().Server(KeyOf(server).second)) address = entry->address;
  } else if (KindOf(item) == kSite) {
    const auto it = opened_.find(KeyOf(server));
    const int siteId = item->data(0, Qt::UserRole).toInt();
    if (it != opened_.end())
      for (const engine::SiteInfo& site : it->second.sites)
        if (site.siteId == siteId) address = site.address;
  }
  if (address.empty()) return;
  doc_.sink().OpenUrl(QUrl(QString::fromStdString("http://" + address)));
}

void CSrvTreeView::SaveDocument() {
  doc_.SaveDocument();
  // Listeners hear of the change only after the document is saved.
  emit serversChanged();
}

void CSrvTreeView::ShowContextMenu(const QPoint& at) {
  // Right-clicking an item makes it current first, which can start opening its server.
  if (QTreeWidgetItem* item = itemAt(at)) setCurrentItem(item);
  // Edit and Delete need the current item to lie under a network server, at any depth.
  const bool remote = ServerOf(currentItem()) && KeyOf(ServerOf(currentItem())).first == 1;
  QMenu menu(this);
  menu.addAction("New Network Image Provider...", this, &CSrvTreeView::NewServer);
  menu.addAction("Edit Network Image Provider...", this, &CSrvTreeView::EditServer)->setEnabled(remote);
  menu.addAction("Delete Network Image Provider", this, &CSrvTreeView::DeleteServer)->setEnabled(remote);
  menu.addSeparator();
  menu.addAction("QLNK Configuration...", this, &CSrvTreeView::RelaySettings);
  menu.addAction("Import Image DB...", this, &CSrvTreeView::ImportImageDb);
  menu.addAction("Open Web Page", this, &CSrvTreeView::OpenWebPage)
      ->setEnabled(KindOf(currentItem()) == kSite || (remote && KindOf(currentItem()) == kServer));
  menu.exec(viewport()->mapToGlobal(at));
}

}  // namespace qv::player::ui
