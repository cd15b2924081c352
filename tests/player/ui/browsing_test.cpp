// The file list (the pair delete, a video without an application, an index as the selection)
// and the program itself (a second copy, --help).
#include <QDateTimeEdit>
#include <QProcess>
#include <QTest>

#include <fstream>

#include "player/engine/instance.h"
#include "player/engine/search.h"
#include "player/ui/file_list_view.h"
#include "player/ui/search_view.h"
#include "player/ui/ui_test_support.h"

namespace qv::player::ui::test {
namespace fs = std::filesystem;

// Each slot builds its own TempHome and TestPlayer; messages, dialog answers and opened URLs go
// through p.sink.
class BrowsingTest : public QObject {
  Q_OBJECT
 private slots:
  // The folder holds an index/data pair and notes.txt, so the list starts with 3 rows and ends
  // with only notes.txt.
  void DeletingAnIndexDeletesItsDataFile() {
    TempHome home;
    const fs::path folder = home.root() / "rec";
    WriteRecording(folder, {{0, 1}}, 2);
    std::ofstream(folder / "notes.txt") << "x";
    TestPlayer p(home, {}, folder);
    CFileListView* files = p.frame->fileList();
    QCOMPARE(files->list()->topLevelItemCount(), 3);
    files->list()->setCurrentItem(files->Row("REC_0000.idx"));
    // The first confirmation takes the queued Cancel and keeps the file; the second has no queued
    // answer, and the test expects it to go ahead and remove both files of the pair.
    p.sink.answers = {QMessageBox::Cancel};
    files->DeleteRow();
    QVERIFY(fs::exists(folder / "REC_0000.idx"));
    files->DeleteRow();
    QCOMPARE(p.sink.messages, (QStringList{"Do you really want to delete?", "Do you really want to delete?"}));
    QVERIFY(!fs::exists(folder / "REC_0000.idx"));
    QVERIFY(!fs::exists(folder / "REC_0000.fjp"));
    QCOMPARE(files->list()->topLevelItemCount(), 1);
    QVERIFY(files->Row("notes.txt"));
  }

  void AVideoWithoutAnAssociationShowsItsMessage() {
    TempHome home;
    const fs::path empty = home.root() / "xdg";
    fs::create_directories(empty);
    // With all four XDG variables pointing at an empty folder no application is associated with
    // .avi, so opening it shows the message and opens no URL.
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
      qputenv(name, QByteArray::fromStdString(empty.string()));
    std::ofstream(home.root() / "clip.avi") << "RIFF";
    TestPlayer p(home);
    p.frame->fileList()->OpenRow(p.frame->fileList()->Row("clip.avi"));
    QCOMPARE(p.sink.messages, QStringList{"There is no program which is related to this extension"});
    QVERIFY(p.sink.urls.isEmpty());
  }

  void OpeningAnIndexSelectsTheRecordingWithItsSpan() {
    TempHome home;
    WriteRecording(home.root(), {{0, 1}}, 5);
    TestPlayer p(home);
    CFileListView* files = p.frame->fileList();
    // Column 3 shows the first frame's time, FrameSpec's default writeTime 1714979289, which also
    // becomes the search start below.
    QCOMPARE(files->Row("REC_0000.idx")->text(3), QString::fromStdString(engine::TimeText(1714979289)));
    files->OpenRow(files->Row("REC_0000.idx"));
    QCOMPARE(p.doc->selection().title, QString("REC_0000.idx"));
    QCOMPARE(p.doc->selection().mode, 3);
    QCOMPARE(p.frame->searchView()->startEdit()->dateTime().toSecsSinceEpoch(), qint64{1714979289});
    QVERIFY(p.sink.messages.isEmpty());
  }

  void ASecondPlayerExitsWithTheMessage() {
    TempHome home;
    const QByteArray runtime = QByteArray::fromStdString(home.root().string());
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // The instance is acquired under the home's runtime folder, and the second player gets the
    // same value, so it finds the first and exits with code 1.
    qputenv("XDG_RUNTIME_DIR", runtime);
    auto first = engine::AcquireInstance();
    QVERIFY(first);
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    // Offscreen lets the child player start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(QString(QV_BIN_DIR) + "/player", {"--no-message-boxes"});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(second.readAllStandardError().contains("Another Mirado Player is now running !"), "the message");
    // Restored before the --help run, which is expected to exit 0 with its usage text.
    qputenv("XDG_RUNTIME_DIR", old);

    QProcess help;
    help.start(QString(QV_BIN_DIR) + "/player", {"--help"});
    QVERIFY(help.waitForFinished(60000));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAllStandardOutput().contains("mode=REMOTE"));
  }
};

// QTest::qExec runs every private slot and returns the number of failed tests.
int RunBrowsingTest(int argc, char** argv) {
  BrowsingTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace qv::player::ui::test

#include "browsing_test.moc"
