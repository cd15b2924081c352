// Play windows in the multi-camera window over recordings on disk: the grid, the toolbar's
// speed combo, the event log list fed by the pumps, and a pump that waits on its source while
// the window goes on.
#include <QComboBox>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "player/engine/event_log.h"
#include "player/engine/engine.h"
#include "player/ui/img_view.h"
#include "player/ui/log_view.h"
#include "player/ui/m_play_wnd.h"
#include "player/ui/play_wnd.h"
#include "player/ui/search_result_view.h"
#include "player/ui/ui_test_support.h"

namespace qv::player::ui::test {
namespace fs = std::filesystem;

class PlayTest : public QObject {
  Q_OBJECT
 private slots:
  // Checks five rows across two servers: server 0 has cameras 1 to 3 and server 1 has cameras 1
  // and 2. They must lay out as three distinct x positions over two distinct y positions. Playing
  // one window must then fill the log, and unchecking server 1's camera 2 must close that window
  // and leave the log with no rows.
  void FiveWindowsMakeTwoRowsOfThreeAndClosingOneClearsTheLog() {
    TempHome home;
    std::vector<std::optional<EventSpec>> events(40);
    // Only indexes 2, 5, ..., 38 get an event, 13 in all, each with its time shifted by its index;
    // the other slots stay empty.
    for (int i = 2; i < 40; i += 3) events[static_cast<std::size_t>(i)] = EventSpec{1, 0, 0x83000000u, 1714979289 + i};
    // Each of the five camera streams gets 40 frames, matching the 40 slots of the event list.
    const fs::path idx = WriteRecording(home.root() / "rec", {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}}, 40, events);
    TestPlayer p(home);
    QVERIFY(p.SelectSource(idx.string()));
    QVERIFY(p.SearchAndWait());
    CSearchResultView* rows = p.frame->resultView();
    QCOMPARE(rows->topLevelItemCount(), 5);
    // Checking a row opens a play window for its server and camera, so all five open here.
    for (int i = 0; i < 5; ++i) rows->SetChecked(rows->topLevelItem(i), true);
    CMPlayWnd* play = p.frame->playArea();
    const auto windows = play->Windows();
    QCOMPARE(windows.size(), std::size_t{5});
    std::set<int> xs, ys;
    // The grid can settle only after the event loop has run, so the positions are polled. The sets
    // are cleared on each try so positions from an earlier poll never count.
    QVERIFY(WaitFor([&] {
      xs.clear();
      ys.clear();
      for (CPlayWnd* w : windows) {
        xs.insert(w->geometry().x());
        ys.insert(w->geometry().y());
      }
      return xs.size() == 3 && ys.size() == 2;
    }));
    // Slot order: the first row holds server 0's cameras.
    QCOMPARE(windows[0]->geometry().y(), windows[2]->geometry().y());
    // windows[3] is server 1's camera 1, the first slot of the second row.
    QVERIFY(windows[3]->geometry().y() > windows[0]->geometry().y());

    play->Window(0, 1)->SetSpeed(8);
    play->RunCommand(0, 1, CMPlayWnd::Command::PlayForward);
    // The log is fed from the pump, not from RunCommand, so its rows are polled for.
    QVERIFY(WaitFor([&] { return p.frame->logView()->model().rowCount() > 0; }));
    QCOMPARE(p.frame->logView()->Cell(0, 3), QString("Event driven recording start"));
    // Row 4 is server 1's camera 2, which was never played.
    rows->SetChecked(rows->topLevelItem(4), false);
    QVERIFY(!play->IsOpen(1, 2));
    QCOMPARE(p.frame->logView()->model().rowCount(), 0);
  }

  // Three windows must follow the toolbar combo, which starts at index 3 labelled "original". Both
  // each window's own combo and its engine status must move.
  void TheToolbarSpeedMovesEveryWindowsCombo() {
    TempHome home;
    const fs::path idx = WriteRecording(home.root() / "rec", {{0, 1}, {0, 2}, {3, 4}}, 3);
    TestPlayer p(home);
    QVERIFY(p.SelectSource(idx.string()));
    QVERIFY(p.SearchAndWait());
    CSearchResultView* rows = p.frame->resultView();
    for (int i = 0; i < 3; ++i) rows->SetChecked(rows->topLevelItem(i), true);
    CMPlayWnd* play = p.frame->playArea();
    QCOMPARE(play->speedCombo()->currentIndex(), 3);
    QCOMPARE(play->speedCombo()->currentText(), QString("original"));
    // activated is emitted by hand because setting the index programmatically does not emit it;
    // this stands in for a user's pick.
    emit play->speedCombo()->activated(11);
    for (CPlayWnd* w : play->Windows()) {
      QCOMPARE(w->speedCombo()->currentIndex(), 11);
      QCOMPARE(w->window().Status().speedIndex, 11);
    }
    // A window's own combo moves only that window.
    emit play->Windows()[0]->speedCombo()->activated(2);
    QCOMPARE(play->Windows()[0]->window().Status().speedIndex, 2);
    QCOMPARE(play->Windows()[1]->window().Status().speedIndex, 11);
  }

  // Plays 35 events on one camera into a log that keeps 30 rows. Events 0 to 4 must be dropped, so
  // row 0 holds event 5 and row 29 holds event 34.
  void TheThirtyFirstEventRemovesTheFirstRow() {
    TempHome home;
    std::vector<std::optional<EventSpec>> events;
    for (int i = 0; i < 35; ++i) events.push_back(EventSpec{2, 1, 0x01000003u, 1714979289 + i});
    const fs::path idx = WriteRecording(home.root() / "rec", {{0, 1}}, 35, events);
    TestPlayer p(home);
    QVERIFY(p.SelectSource(idx.string()));
    QVERIFY(p.SearchAndWait());
    p.frame->resultView()->SetChecked(p.frame->resultView()->topLevelItem(0), true);
    CPlayWnd* w = p.frame->playArea()->Window(0, 1);
    w->SetSpeed(8);
    w->Run(CPlayWnd::Command::PlayForward);
    // atEnd only says the window finished; the log may still trail behind, hence the second wait
    // below.
    QVERIFY(WaitFor([&] { return w->window().Status().atEnd; }));
    CLogView* log = p.frame->logView();
    // The expected time text comes from engine::EventRecordCells, so the check follows the
    // engine's own time formatting rather than a fixed string.
    const auto timeOf = [&](int i) {
      return QString::fromStdString(engine::EventRecordCells(EventRecord(*events[static_cast<std::size_t>(i)])).time);
    };
    QVERIFY(WaitFor([&] { return log->model().rowCount() > 0 && log->Cell(log->model().rowCount() - 1, 0) == timeOf(34); }));
    // 35 events minus the 30 kept rows leaves 5 dropped from the top.
    QCOMPARE(log->model().rowCount(), 30);
    QCOMPARE(log->Cell(0, 0), timeOf(5));
    QCOMPARE(log->Cell(29, 1), QString("2"));
    QCOMPARE(log->Cell(29, 3), QString("New server registration"));
  }

  // Feeds records straight into the log without playback and checks the server, camera and text
  // cells. The expected cells include "-" for a negative server or camera, "x" for out-of-range
  // values such as server 300 or camera 6, and empty or "----" text for some codes.
  void EventCodesThroughTheListsCells() {
    TempHome home;
    TestPlayer p(home);
    struct Case {
      EventSpec event;
      const char* server;
      const char* camera;
      const char* text;
    } cases[] = {
        {{0, 1, 0x03000010u}, "0", "1", "Event driven recording start"},
        {{-1, 2, 0x83000000u}, "-", "2", "Event driven recording start"},
        {{4, -1, 0x04000023u}, "4", "-", ""},
        {{5, 5, 0x00000005u}, "5", "5", "----"},
        {{300, 1, 0x07000001u}, "x", "x", "----"},
        {{1, 6, 0x00000001u}, "1", "x", "Manager start"},
    };
    std::vector<std::vector<uint8_t>> records;
    for (const Case& c : cases) records.push_back(EventRecord(c.event));
    CLogView* log = p.frame->logView();
    log->SetRecords(records);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
      QCOMPARE(log->Cell(i, 1), QString(cases[i].server));
      QCOMPARE(log->Cell(i, 2), QString(cases[i].camera));
      QCOMPARE(log->Cell(i, 3), QString(cases[i].text));
    }
    // The column options: hidden columns have no width.
    p.sink.onDialog = [](QDialog& dialog) {
      // Only the box labelled "Event Column" stays checked, then OK is pressed.
      for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) box->setChecked(box->text() == "Event Column");
      ClickButton(dialog, QDialogButtonBox::Ok);
      return dialog.result() == QDialog::Accepted;
    };
    // Configure opens the dialog through the sink, which records its title and runs the handler
    // above.
    log->Configure();
    QCOMPARE(p.sink.dialogs, QStringList{"Log Configuration"});
    // With only the event column kept, the document's option bits must read 8.
    QCOMPARE(p.document->optionBits(), 8);
    // Column 0 is hidden and column 3, the event text, stays shown.
    QVERIFY(log->isColumnHidden(0));
    QVERIFY(!log->isColumnHidden(3));
  }

  // The data file is a pipe nobody writes yet: the pump waits on it, the window does not.
  void TheWindowGoesOnWhileAPumpWaitsForItsSource() {
    TempHome home;
    const fs::path idx = WriteRecording(home.root() / "rec", {{0, 1}}, 3);
    // The data file sits next to the index with the .fjp extension. It is replaced by a FIFO,
    // whose open for reading blocks until some writer opens it.
    const fs::path data = fs::path(idx).replace_extension(".fjp");
    fs::remove(data);
    QCOMPARE(::mkfifo(data.c_str(), 0600), 0);
    TestPlayer p(home);
    QVERIFY(p.SelectSource(idx.string()));
    QVERIFY(p.SearchAndWait());
    p.frame->resultView()->SetChecked(p.frame->resultView()->topLevelItem(0), true);
    CPlayWnd* w = p.frame->playArea()->Window(0, 1);
    w->Run(CPlayWnd::Command::PlayForward);
    bool handled = false;
    // A zero-delay timer firing proves the event loop keeps running while the pump is blocked on
    // the FIFO.
    QTimer::singleShot(0, [&] { handled = true; });
    QVERIFY(WaitFor([&] { return handled; }));
    w->view()->repaint();  // painting takes the newest picture, none yet
    QCOMPARE(w->window().TakePicture().position, -1);
    // Pause and PlayForward must still be accepted while the source has not opened.
    w->Run(CPlayWnd::Command::Pause);
    w->Run(CPlayWnd::Command::PlayForward);
    int writer = -1;
    // A non-blocking open for writing on a FIFO fails until a reader has it open, so this polls
    // until the pump is really waiting. Closing at once gives that reader end of file.
    QVERIFY(WaitFor([&] { return (writer = ::open(data.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    ::close(writer);
    // The empty source gives missing frames to the end of the list.
    QVERIFY(WaitFor([&] { return w->window().Status().atEnd || w->window().Status().state == engine::kStateReady; }));
    // Every window is closed while the player and the temporary home still exist.
    p.frame->playArea()->CloseAll();
  }
};

// Runs every private slot of PlayTest and returns QTest::qExec's result, 0 when all pass.
int RunPlayTest(int argc, char** argv) {
  PlayTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace qv::player::ui::test

#include "play_test.moc"
