// The search as a user runs it: the start request of the command line against a simulated
// recording server, the nine-rows rule, paging, the condition list, and a search that is
// cancelled while the window goes on working.
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "common/byte_order.h"
#include "player/test_recordings.h"
#include "player/ui/condition_dialog.h"
#include "player/ui/m_play_wnd.h"
#include "player/ui/range_dialog.h"
#include "player/ui/search_progress_dialog.h"
#include "player/ui/search_result_view.h"
#include "player/ui/search_view.h"
#include "player/ui/srv_tree_view.h"
#include "player/ui/ui_test_support.h"
#include "tools/qvsim/nip/nip_server.h"

namespace qv::player::ui::test {
namespace {
namespace fs = std::filesystem;

// Formats a time as local "MM-DD HH:MM", the form the start request's stime and etime take;
// seconds are dropped and tm_mon counts from 0, so January prints as "01".
std::string RequestTimeText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d %02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
  return buf;
}

// Ten server and camera pairs in one recording: more rows than may be checked.
std::vector<std::pair<int, int>> TenPairs() {
  // Pairs are added site by site, so the list runs (0,1), (0,2), (1,1) … (4,2), and row 9 of the
  // results is site 4, camera 2.
  std::vector<std::pair<int, int>> pairs;
  for (int site = 0; site < 5; ++site)
    for (int camera = 1; camera <= 2; ++camera) pairs.emplace_back(site, camera);
  return pairs;
}

}  // namespace

class SearchTest : public QObject {
  Q_OBJECT
 private slots:
  // The store holds site 1 with cameras 1 and 2, five frames each, written from 600 s before now.
  // The request window runs from an hour ago to a minute ahead, so even with minutes truncated it
  // covers every frame; sid=1 cid=2 asks for camera 2 alone.
  void RemoteStartRequestPlaysTheFirstRow() {
    TempHome home;
    const std::time_t now = std::time(nullptr);
    WriteRecording(home.root() / "store" / "Storage" / "0000d1", {{1, 1}, {1, 2}}, 5, {}, static_cast<uint32_t>(now - 600));
    auto loaded = qvsim::NipStore::Load(home.root() / "store", nullptr);
    QVERIFY(loaded);
    auto nip = qvsim::NipServer::Start(std::move(*loaded), {.user = "admin", .password = "pw"});
    QVERIFY(nip);
    // The param field gives address, port, name, user and password; user and password match the
    // ones the simulated server was started with.
    const std::string line = "mode=REMOTE param=127.0.0.1," + std::to_string((*nip)->port()) +
                             ",Lab,admin,pw sid=1 cid=2 stime=" + RequestTimeText(now - 3600) +
                             " etime=" + RequestTimeText(now + 60);
    TestPlayer p(home, line);
    // The start request is handled only when asked for here, after the frame exists.
    p.frame->ConsumeStartRequest();
    CSearchResultView* rows = p.frame->resultView();
    // Rows alone are not enough: the request stays pending until its play step is done, so the
    // wait also needs pending() to clear.
    QVERIFY(WaitFor([&] { return rows->topLevelItemCount() > 0 && !p.doc->document().startRequest().pending(); }));
    QCOMPARE(rows->topLevelItemCount(), 1);  // the requested camera only
    QCOMPARE(rows->topLevelItem(0)->checkState(0), Qt::Checked);
    QCOMPARE(rows->topLevelItem(0)->text(3), QString("5"));
    QVERIFY(p.frame->playArea()->IsOpen(1, 2));
    // "Lab" is the name field of the param, and "Yard" is the name WriteRecording gives camera 2.
    QCOMPARE(p.doc->selection().title, QString("Lab/Lobby/Yard"));
    QVERIFY(p.sink.messages.isEmpty());
  }

  // Ten pairs with two frames each give ten result rows, one more than the play area may open.
  void NineRowsAtMostAreChecked() {
    TempHome home;
    const fs::path idx = WriteRecording(home.root() / "rec", TenPairs(), 2);
    TestPlayer p(home);
    QVERIFY(p.SelectSource(idx.string()));
    QVERIFY(p.SearchAndWait());
    CSearchResultView* rows = p.frame->resultView();
    QCOMPARE(rows->topLevelItemCount(), 10);
    QCOMPARE(rows->topLevelItem(9)->text(0), QString("CH10"));
    // The first nine checks open play windows; the tenth is refused with a message and stays
    // unchecked.
    for (int i = 0; i < 10; ++i) rows->SetChecked(rows->topLevelItem(i), true);
    QCOMPARE(p.sink.messages, QStringList{"You can not select more than 9 items"});
    QCOMPARE(rows->topLevelItem(9)->checkState(0), Qt::Unchecked);
    QCOMPARE(p.frame->playArea()->Windows().size(), std::size_t{9});
    // Unchecking the first row (site 0, camera 1) frees a window, so the tenth row (site 4, camera
    // 2) can now be checked and the count stays at nine.
    rows->SetChecked(rows->topLevelItem(0), false);
    rows->SetChecked(rows->topLevelItem(9), true);
    QCOMPARE(p.frame->playArea()->Windows().size(), std::size_t{9});
    QVERIFY(p.frame->playArea()->IsOpen(4, 2));
    QVERIFY(!p.frame->playArea()->IsOpen(0, 1));
  }

  // One camera with three frames fits on the first page, so there is neither a next page nor a
  // previous one.
  void PreviousPageOnTheFirstPageIsTooShort() {
    TempHome home;
    const fs::path idx = WriteRecording(home.root() / "rec", {{0, 1}}, 3);
    TestPlayer p(home);
    QVERIFY(p.SelectSource(idx.string()));
    QVERIFY(p.SearchAndWait());
    QCOMPARE(p.frame->resultView()->topLevelItemCount(), 1);
    CSearchView* view = p.frame->searchView();
    QVERIFY(!view->nextButton()->isEnabled());
    // PreviousPage works like a search and finishes later, so the wait needs both the end of the
    // run and the message.
    view->PreviousPage();
    QVERIFY(WaitFor([&] { return !view->running() && !p.sink.messages.isEmpty(); }));
    QCOMPARE(p.sink.messages, QStringList{"List is too short"});
    QCOMPARE(p.frame->resultView()->topLevelItemCount(), 1);  // the rows stand
  }

  // The dialog hook sets the same two event boxes each time it runs, so the second AddCondition
  // gets a condition equal to the first.
  void ConditionsAreAddedOnceAndListedByText() {
    TempHome home;
    const fs::path idx = WriteRecording(home.root() / "rec", {{0, 1}}, 3);
    TestPlayer p(home);
    QVERIFY(p.SelectSource(idx.string()));
    p.sink.onDialog = [](QDialog& dialog) {
      auto& d = static_cast<CConditionDlg&>(dialog);
      d.eventBox()->setChecked(true);
      d.eventCheck(0, 1)->setChecked(true);  // motion area 2
      d.eventCheck(1, 0)->setChecked(true);  // input 1 open
      ClickButton(dialog, QDialogButtonBox::Ok);
      return dialog.result() == QDialog::Accepted;
    };
    CSearchView* view = p.frame->searchView();
    view->AddCondition();
    QCOMPARE(view->conditionTree()->topLevelItemCount(), 1);
    // The listed text is the condition's text form, the one ParseConditionText reads in the store
    // tests.
    QCOMPARE(view->conditionTree()->topLevelItem(0)->text(0), QString("[-1:-1][][][M2][oD1]"));
    view->AddCondition();
    QVERIFY(WaitFor([&] { return !p.sink.messages.isEmpty(); }));
    QCOMPARE(p.sink.messages, QStringList{"Duplicate search condition"});
    QCOMPARE(view->conditionTree()->topLevelItemCount(), 1);
    // No frame has motion in area 2: the condition search finds nothing and says so.
    QVERIFY(p.SearchAndWait());
    // Two messages: the duplicate warning from before and the empty result of the search.
    QVERIFY(WaitFor([&] { return p.sink.messages.size() == 2; }));
    QCOMPARE(p.sink.messages.last(), QString("There is no result"));
  }

  // One camera with five frames from WriteRecording's default first time gives one row covering
  // first … first + 4.
  void ARowsRangeIsCheckedBeforeItGoesToTheExport() {
    TempHome home;
    const fs::path idx = WriteRecording(home.root() / "rec", {{0, 1}}, 5);
    TestPlayer p(home);
    QVERIFY(p.SelectSource(idx.string()));
    QVERIFY(p.SearchAndWait());
    std::vector<std::pair<int64_t, int64_t>> exported;
    // The export hook stands in for the real export, so the test sees the range that would be
    // exported and the window it comes from.
    p.frame->playArea()->exportHooks().exportRange = [&](QWidget*, engine::Search&, engine::PlayWindow& window,
                                                         int64_t start, int64_t end) {
      QCOMPARE(window.camera(), 1);
      exported.emplace_back(start, end);
    };
    CSearchResultView* rows = p.frame->resultView();
    QTreeWidgetItem* row = rows->topLevelItem(0);
    // An unchecked row has no play window, so the export stops at a message before any dialog
    // opens.
    rows->ExportRange(row);  // not checked: no play window to export from
    QCOMPARE(p.sink.messages, QStringList{"Please click the check box \non immediate left of camera name"});
    rows->SetChecked(row, true);
    // first is WriteRecording's default first time; five frames one second apart make last = first
    // + 4.
    const int64_t first = 1714979289, last = first + 4;
    // Each step sets a range and clicks Ok: reversed ends, a start before the recording, an end
    // after it, and finally a range inside it that is accepted.
    struct Step {
      int64_t start, end;
      QString message;  // "" accepted
    } steps[] = {
        {last, first, "Invalid recording time.\nPlease check the \nstart time and end time."},
        {first - 1, last, "Invalid recording time.\nPlease compare the \nsearched beginning time and \nrecord beginning time."},
        {first, last + 1, "Invalid recording time.\nPlease compare the \nsearched ending time and \nrecord ending time."},
        {first + 1, last, ""},
    };
    QStringList shown;
    std::size_t next = 0;
    std::pair<int64_t, int64_t> preset;
    // The hook records the range the dialog opened with, then runs every step in the same dialog;
    // only the last click closes it.
    p.sink.onDialog = [&](QDialog& dialog) {
      auto& range = static_cast<CRangeDlg&>(dialog);
      preset = {range.start(), range.end()};
      for (; next < std::size(steps); ++next) {  // each refusal leaves the dialog open
        range.startEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(steps[next].start));
        range.endEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(steps[next].end));
        ClickButton(dialog, QDialogButtonBox::Ok);
        if (!steps[next].message.isEmpty()) shown << steps[next].message;
      }
      return dialog.result() == QDialog::Accepted;
    };
    // Cleared so the comparison sees only the range dialog's refusals, in order.
    p.sink.messages.clear();
    rows->ExportRange(row);
    QCOMPARE(preset, (std::pair<int64_t, int64_t>{first, last}));  // the row's times
    QCOMPARE(p.sink.messages, shown);
    // Only the accepted range reaches the export, and only once.
    QCOMPARE(exported, (std::vector<std::pair<int64_t, int64_t>>{{first + 1, last}}));
  }

  // The catalogue's second index file is a pipe that nobody writes yet: the search waits on it
  // in its worker while the window handles events; Cancel (confirmed) ends the search once the
  // pipe lets go.
  void ASearchIsCancelledWhileTheWindowGoesOn() {
    TempHome home;
    // One recording written as REC_0001 and renamed to fi_0001 makes a one-file exported folder.
    const fs::path folder = home.root() / "export" / "fimage";
    fs::create_directories(folder);
    qv::testing::RecordingWriter w(folder, 1);
    qv::testing::FrameSpec spec;
    w.Append(spec);
    for (const char* ext : {".fjp", ".idx"}) fs::rename(folder / (std::string("REC_0001") + ext), folder / (std::string("fi_0001") + ext));
    const fs::path pipe = folder / "fi_0002.idx";
    // Opening a FIFO for reading blocks until some writer opens it, which holds the search worker
    // on this file.
    QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
    // The catalogue is three 32-bit little-endian words written to rvs_idx_list.cfg.
    uint8_t catalogue[12];
    StoreU32LE(catalogue, 2);
    StoreU32LE(catalogue + 4, 1);
    StoreU32LE(catalogue + 8, 2);
    std::ofstream(folder / "rvs_idx_list.cfg", std::ios::binary).write(reinterpret_cast<const char*>(catalogue), 12);

    TestPlayer p(home);
    QVERIFY(p.SelectSource((folder / "rvs_idx_list.cfg").string()));
    CSearchView* view = p.frame->searchView();
    // Search returns at once; the work goes on in the worker, so running() is already true.
    view->Search();
    QVERIFY(view->running());
    CSearchProgressDlg* progress = view->progressDialog();
    QVERIFY(progress && progress->isVisible());
    // The window takes events while the worker waits.
    bool handled = false;
    // A zero-delay timer runs only when the event loop turns, so its firing shows the window is
    // not blocked by the worker.
    QTimer::singleShot(0, [&] { handled = true; });
    QVERIFY(WaitFor([&] { return handled; }));
    QVERIFY(view->running());
    // The queued No answers the first confirmation; the second click finds the queue empty and
    // gets the sink's default, Yes.
    p.sink.answers = {QMessageBox::No};
    progress->cancelButton()->click();  // "No": the search goes on
    QVERIFY(progress->cancelButton()->isEnabled());
    progress->cancelButton()->click();  // "Yes"
    QCOMPARE(p.sink.messages, (QStringList{"Search is not yet finised. Do you really want to cancel?",
                                           "Search is not yet finised. Do you really want to cancel?"}));
    // After a confirmed cancel the button is disabled, though the worker is still stuck on the
    // pipe.
    QVERIFY(!progress->cancelButton()->isEnabled());
    // The worker reaches the pipe sooner or later; a writer that comes and goes releases it.
    int writer = -1;
    // A non-blocking write-only open of a FIFO fails until a reader has it open, so this succeeds
    // only once the worker has reached the pipe.
    QVERIFY(WaitFor([&] { return (writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    ::close(writer);
    QVERIFY(WaitFor([&] { return !view->running(); }));
    QVERIFY(view->statusText().startsWith("Search is canceled."));
    QVERIFY(!view->progressDialog());
  }
};

// main calls this with argv already stripped of the class name, so QtTest sees only its own
// options.
int RunSearchTest(int argc, char** argv) {
  SearchTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace qv::player::ui::test

#include "search_test.moc"
