// The server tree against a simulated recording server: sites and cameras of the configuration,
// the login attempts through the server dialog, and the server commands.
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "player/test_recordings.h"
#include "player/ui/rvs_list_view.h"
#include "player/ui/server_dialog.h"
#include "player/ui/srv_tree_view.h"
#include "player/ui/ui_test_support.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player::ui::test {
namespace {

// Aborts the whole test process with qFatal if the store fails to load or the server fails to
// start, so callers always get a running server; the server is stopped when its pointer is
// released.
std::unique_ptr<qvsim::NipServer> StartNip(const std::filesystem::path& store, qvsim::NipOptions options = {}) {
  auto loaded = qvsim::NipStore::Load(store, nullptr);
  if (!loaded) qFatal("store: %s", loaded.error().message.c_str());
  auto nip = qvsim::NipServer::Start(std::move(*loaded), std::move(options));
  if (!nip) qFatal("nip: %s", nip.error().message.c_str());
  return std::move(*nip);
}

}  // namespace

class ServerTreeTest : public QObject {
  Q_OBJECT
 private slots:
  // Three store folders, one per site id 1 to 3, behind one simulated server.
  void OpeningAServerShowsItsSitesAndCameras() {
    TempHome home;
    for (int site : {1, 2, 3})
      qv::testing::WriteRecordedStore(home.root() / "store", "0000d" + std::to_string(site), static_cast<uint16_t>(site), 4);
    auto nip = StartNip(home.root() / "store");
    TestPlayer p(home);
    const int index = p.document->AddServer({engine::kKindDirect, "Lab", "127.0.0.1", nip->port(), "admin", "pw", ""});
    CSrvTreeView* tree = p.frame->tree();
    tree->Reload();
    QTreeWidgetItem* server = tree->ServerItem(1, index);
    QVERIFY(server);
    // Selecting the server item starts its login on a worker, so busy() is already true on the
    // next line.
    tree->setCurrentItem(server);
    QVERIFY(tree->busy());  // the login runs on the worker, the tree goes on
    QVERIFY(WaitFor([&] { return !tree->busy(); }));
    QVERIFY(p.sink.messages.isEmpty());
    // The item is looked up again after the login instead of reusing the earlier pointer.
    server = tree->ServerItem(1, index);
    QVERIFY(server->data(0, Qt::UserRole).toInt() & CSrvTreeView::kOpenedBit);
    QCOMPARE(server->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
      // Each site child keeps its site id in UserRole, counted from 1, and has two camera
      // children, the second named Yard.
      QCOMPARE(server->child(i)->data(0, Qt::UserRole).toInt(), i + 1);
      QCOMPARE(server->child(i)->childCount(), 2);
      QCOMPARE(server->child(i)->child(1)->text(0), QString("Yard"));
    }
    // A camera item selects the source, site and camera for the search.
    tree->setCurrentItem(server->child(1)->child(0));
    QCOMPARE(p.doc->selection().site, 2);
    QCOMPARE(p.doc->selection().camera, 1);
    QCOMPARE(p.doc->selection().title, QString("Lab/Lobby/Door"));
  }

  // The server wants "secret" while the stored password is "no", so every attempt in this part is
  // refused.
  void TheThirdRefusedLoginShowsUnauthorizedWithoutAnotherDialog() {
    TempHome home;
    qv::testing::WriteRecordedStore(home.root() / "store", "0000d1", 1, 2);
    auto nip = StartNip(home.root() / "store", {.user = "admin", .password = "secret"});
    TestPlayer p(home);
    const int index = p.document->AddServer({engine::kKindDirect, "Lab", "127.0.0.1", nip->port(), "admin", "no", ""});
    int shown = 0;
    // shown is incremented before the text is set, so the first dialog enters "wrong1" and the
    // second "wrong2"; any other kind of dialog is declined.
    p.sink.onDialog = [&](QDialog& dialog) {
      ++shown;
      auto* server = qobject_cast<CServerDlg*>(&dialog);
      if (!server) return false;
      server->findChild<QLineEdit*>("password")->setText(QString("wrong%1").arg(shown));
      ClickButton(dialog, QDialogButtonBox::Ok);
      return dialog.result() == QDialog::Accepted;
    };
    CSrvTreeView* tree = p.frame->tree();
    tree->Reload();
    tree->OpenServer(tree->ServerItem(1, index));
    QVERIFY(WaitFor([&] { return !p.sink.messages.isEmpty(); }));
    QCOMPARE(p.sink.messages, QStringList{"Access Error: Unauthorized"});
    QCOMPARE(shown, 2);  // attempts 2 and 3; none after the third refusal
    // The document keeps the password entered last, even though it was refused.
    QCOMPARE(p.document->Server(index)->password, std::string("wrong2"));
    QCOMPARE(tree->ServerItem(1, index)->childCount(), 0);
    // The fixed login opens it.
    p.sink.messages.clear();
    // The new hook enters the right password in any login dialog shown from here on.
    p.sink.onDialog = [](QDialog& dialog) {
      dialog.findChild<QLineEdit*>("password")->setText("secret");
      ClickButton(dialog, QDialogButtonBox::Ok);
      return dialog.result() == QDialog::Accepted;
    };
    tree->OpenServer(tree->ServerItem(1, index));
    // One child, since the store holds only the folder of site 1.
    QVERIFY(WaitFor([&] { return tree->ServerItem(1, index)->childCount() == 1; }));
    QVERIFY(p.sink.messages.isEmpty());
  }

  // Port 1 has no listener, so opening the new server fails at once rather than waiting on a
  // worker.
  void ServersAreAddedEditedAndDeletedThroughTheDocument() {
    TempHome home;
    TestPlayer p(home);
    p.sink.onDialog = [](QDialog& dialog) {
      dialog.findChild<QLineEdit*>("serverName")->setText("Depot");
      dialog.findChild<QLineEdit*>("ipAddress")->setText("127.0.0.1");
      dialog.findChild<QSpinBox*>("port")->setValue(1);  // nothing listens: opening fails at once
      ClickButton(dialog, QDialogButtonBox::Ok);
      return dialog.result() == QDialog::Accepted;
    };
    CSrvTreeView* tree = p.frame->tree();
    tree->NewServer();
    // The sink records the title of each dialog it runs.
    QCOMPARE(p.sink.dialogs, QStringList{"Add New Network Image Provider"});
    const auto servers = p.document->Servers();
    QCOMPARE(servers.size(), std::size_t{1});
    QCOMPARE(servers[0].second.relayId, std::string());  // the device id's placeholder is no id
    QVERIFY(std::filesystem::exists(p.document->cfgPath()));
    QCOMPARE(p.frame->rvsList()->topLevelItemCount(), 2);  // "New..." and the server
    QCOMPARE(p.frame->rvsList()->topLevelItem(1)->text(1), QString("127.0.0.1"));

    tree->setCurrentItem(tree->ServerItem(1, servers[0].first));  // opens it, which fails
    QVERIFY(WaitFor([&] { return !p.sink.messages.isEmpty(); }));
    QCOMPARE(p.sink.messages, QStringList{"Unable to connect to Network Image Provider"});
    // Cancel refuses the first deletion; the queue is then empty, so the second gets the sink's
    // default answer.
    p.sink.answers = {QMessageBox::Cancel};
    tree->DeleteServer();
    QCOMPARE(p.sink.messages.last(), QString("Do you really want to delete?"));
    QVERIFY(tree->ServerItem(1, servers[0].first));
    tree->DeleteServer();  // answered OK
    QVERIFY(!tree->ServerItem(1, servers[0].first));
    QVERIFY(p.document->Servers().empty());
    // A second player over the same home reads the saved configuration again, so the empty list
    // shows the deletion was saved.
    TestPlayer again(home);
    QVERIFY(again.document->Servers().empty());
  }
};

int RunServerTreeTest(int argc, char** argv) {
  ServerTreeTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace qv::player::ui::test

#include "server_tree_test.moc"
