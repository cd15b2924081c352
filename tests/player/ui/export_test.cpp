// The export dialog, the record command and snapshots of play windows over recordings on disk:
// ffprobe reads the AVI files, djpeg the snapshots; the refusals come through the sink.
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "player/engine/search.h"
#include "player/ui/codec_dialog.h"
#include "player/ui/export_dialog.h"
#include "player/ui/m_play_wnd.h"
#include "player/ui/play_wnd.h"
#include "player/ui/range_dialog.h"
#include "player/ui/search_result_view.h"
#include "player/ui/ui_test_support.h"

namespace qv::player::ui::test {
namespace fs = std::filesystem;

namespace {

constexpr int64_t kFirst = 1714979289;  // the first frame's item time (WriteRecording)
const QString kCannotCreate = "Can not create AVI file\nor cancel by user.";

// What ffprobe reads of an AVI's stream: "codec_tag_string=MP42|r_frame_rate=5/1|nb_read_frames=3".
QString Probe(const fs::path& avi) {
  QProcess run;
  run.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                        "stream=codec_tag_string,r_frame_rate,nb_read_frames", "-of", "compact=p=0:nk=0",
                        QString::fromStdString(avi.string())});
  if (!run.waitForFinished(60000)) return {};
  return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

// The picture djpeg decodes from a JPEG file, as a PPM; empty when it cannot.
QByteArray Djpeg(const fs::path& jpeg) {
  QProcess run;
  run.start("djpeg", {"-ppm", QString::fromStdString(jpeg.string())});
  if (!run.waitForFinished(60000) || run.exitCode() != 0) return {};
  return run.readAllStandardOutput();
}

std::vector<uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The local period text the dialog shows first.
QString Period(int64_t start, int64_t end) {
  const auto text = [](int64_t t) { return QDateTime::fromSecsSinceEpoch(t).toString("MM/dd/yy, HH:mm:ss"); };
  return text(start) + " ~ " + text(end);
}

// A recording of camera 1 of site 0: `frames` frames a second apart from kFirst and, when
// `eventAt` is a frame's index, an event record of `code` after that frame.
fs::path Recording(const TempHome& home, int frames, int eventAt = -1, uint32_t code = 0) {
  std::vector<std::optional<EventSpec>> events(static_cast<std::size_t>(frames));
  if (eventAt >= 0) events[static_cast<std::size_t>(eventAt)] = EventSpec{0, 1, code, static_cast<int32_t>(kFirst + eventAt)};
  return WriteRecording(home.root() / "rec", {{0, 1}}, frames, events);
}

// A step from the start: the window pauses on its first frame.
bool ShowFirstFrame(CPlayWnd* w) {
  w->Run(CPlayWnd::Command::StepForward);
  return WaitFor([w] { return w->window().Status().suspended && w->window().TakePicture().hasImage; });
}

// The play window of a recording's first row (camera 1 of site 0), opened by its check box.
CPlayWnd* OpenRow(TestPlayer& p, const fs::path& idx) {
  if (!p.SelectSource(idx.string()) || !p.SearchAndWait()) return nullptr;
  p.frame->resultView()->SetChecked(p.frame->resultView()->topLevelItem(0), true);
  return p.frame->playArea()->Window(0, 1);
}

// Keeps the event loop running until `dialog` was closed (by itself or a button).
bool WaitClosed(QDialog& dialog) {
  bool closed = false;
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&closed] { closed = true; });
  return WaitFor([&] { return closed; });
}

bool Accept(QDialog& dialog) {
  ClickButton(dialog, QDialogButtonBox::Ok);
  return dialog.result() == QDialog::Accepted;
}

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT
 private slots:
  void AnExportFromTheDialogIsReadByFfprobe() {
    TempHome home;
    const fs::path idx = Recording(home, 8, 3, 0x03000010u);
    TestPlayer p(home);
    QVERIFY(OpenRow(p, idx));
    const fs::path avi = home.root() / "gate.AVI";  // any case of the extension
    p.sink.saveFile = QString::fromStdString(avi.string());
    QString readyStatus, doneStatus;
    int counted = -1, written = -1;
    p.sink.onDialog = [&](QDialog& dialog) {
      if (auto* range = qobject_cast<CRangeDlg*>(&dialog)) {
        range->startEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kFirst + 2));
        return Accept(dialog);
      }
      if (auto* codec = qobject_cast<CCodecDlg*>(&dialog)) {
        if (dialog.windowTitle() == "Frame Rate")
          codec->rateCombo()->setCurrentText("5");
        else
          codec->codecCombo()->setCurrentText("Microsoft Video 1");
        return Accept(dialog);
      }
      auto* d = qobject_cast<CExportDlg*>(&dialog);
      if (!d || !WaitFor([d] { return d->phase() == CExportDlg::Phase::Ready; })) return false;
      readyStatus = d->status();
      counted = d->progressBar()->maximum();
      if (d->okButton()->isEnabled() || !d->recordingButton()->isEnabled()) return false;
      d->configButton()->click();
      d->recordingButton()->click();
      if (!WaitFor([d] { return d->phase() == CExportDlg::Phase::Done; })) return false;
      doneStatus = d->status();
      written = d->progressBar()->value();
      if (d->recordingButton()->isEnabled() || d->cancelButton()->isEnabled()) return false;  // only OK
      return Accept(dialog);
    };
    p.frame->resultView()->ExportRange(p.frame->resultView()->topLevelItem(0));
    QCOMPARE(p.sink.dialogs, (QStringList{"Recording Range", "Image recording", "Frame Rate", "Configure Codec"}));
    QCOMPARE(p.sink.saveFilters, QStringList{"AVI Files (*.avi)|*.avi||"});
    QCOMPARE(readyStatus, Period(kFirst + 2, kFirst + 7));
    QCOMPARE(counted, 6);
    QCOMPARE(doneStatus, Period(kFirst + 2, kFirst + 7) + " - 6 frames");
    QCOMPARE(written, 6);
    QCOMPARE(p.sink.messages, QStringList{"Recording success."});
    // The rate of the first dialog and the codec chosen by "Config" made the file.
    QCOMPARE(Probe(avi), QString("codec_tag_string=CRAM|r_frame_rate=5/1|nb_read_frames=6"));
    const auto captions = Bytes(home.root() / "gate.smi");
    QVERIFY(std::string(captions.begin(), captions.end()).find("Event driven recording start") != std::string::npos);
  }

  // The first pass made the AVI and its caption file for the second; Cancel before recording
  // leaves neither behind.
  void CancelBeforeRecordingLeavesNoFile() {
    TempHome home;
    const fs::path idx = Recording(home, 4, 2, 0x03000010u);
    TestPlayer p(home);
    QVERIFY(OpenRow(p, idx));
    const fs::path avi = home.root() / "dropped.avi";
    p.sink.saveFile = QString::fromStdString(avi.string());
    bool prepared = false;
    p.sink.onDialog = [&](QDialog& dialog) {
      auto* d = qobject_cast<CExportDlg*>(&dialog);
      if (!d) return qobject_cast<CRangeDlg*>(&dialog) ? Accept(dialog) : false;  // Cancel keeps 30 frames/s
      if (!WaitFor([d] { return d->phase() == CExportDlg::Phase::Ready; })) return false;
      prepared = fs::exists(avi) && fs::exists(home.root() / "dropped.smi");
      ClickButton(dialog, QDialogButtonBox::Cancel);
      return dialog.result() == QDialog::Accepted;
    };
    p.frame->resultView()->ExportRange(p.frame->resultView()->topLevelItem(0));
    QVERIFY(prepared);
    QVERIFY(!fs::exists(avi));
    QVERIFY(!fs::exists(home.root() / "dropped.smi"));
  }

  void TheRefusalsAreShownThroughTheSink() {
    TempHome home;
    const fs::path idx = Recording(home, 5);
    TestPlayer p(home);
    CPlayWnd* w = OpenRow(p, idx);
    QVERIFY(w);
    const int64_t last = kFirst + 4;
    struct Case {
      const char* name;
      const char* file;  // the save dialog's answer; "" cancelled
      int64_t start, end;
      QString message;
      int asked;  // save dialogs shown
    } const cases[] = {
        {"not an AVI name", "clip.mpg", kFirst, last, kCannotCreate, 1},
        {"save dialog cancelled", "", kFirst, last, kCannotCreate, 1},
        {"no frame in the period", "clip.avi", last + 10, last + 20,
         "Source image dose not recorded \nduring specified time.", 0},
    };
    for (const Case& c : cases) {
      p.sink.messages.clear();
      p.sink.dialogs.clear();
      p.sink.saveAsked.clear();
      p.sink.saveFile = *c.file ? QString::fromStdString((home.root() / c.file).string()) : QString();
      bool closedByItself = false;
      p.sink.onDialog = [&](QDialog& dialog) {
        closedByItself = WaitClosed(dialog);
        return dialog.result() == QDialog::Accepted;
      };
      p.frame->playArea()->exportHooks().exportRange(p.frame.get(), *p.doc->search(), w->window(), c.start, c.end);
      QVERIFY2(closedByItself, c.name);
      QCOMPARE(p.sink.messages, QStringList{c.message});
      QCOMPARE(p.sink.saveAsked.size(), c.asked);
      QCOMPARE(p.sink.dialogs, QStringList{"Image recording"});  // no frame rate asked
      if (*c.file) QVERIFY2(!fs::exists(home.root() / c.file), c.name);
    }
  }

  // The recording's data file is a pipe nobody writes yet: at the first frame of the period
  // (the file named) the first pass waits on it in its worker while the dialog handles events.
  // Cancel leaves the dialog open until the pass lets go; then it says so and closes.
  void CancelWhileTheFirstPassWaitsOnItsSource() {
    TempHome home;
    const fs::path idx = Recording(home, 3);
    TestPlayer p(home);
    CPlayWnd* w = OpenRow(p, idx);
    QVERIFY(w);
    const fs::path data = fs::path(idx).replace_extension(".fjp");
    fs::remove(data);
    QCOMPARE(::mkfifo(data.c_str(), 0600), 0);
    const fs::path avi = home.root() / "never.avi";
    p.sink.saveFile = QString::fromStdString(avi.string());
    bool handled = false, stayed = false, closed = false;
    p.sink.onDialog = [&](QDialog& dialog) {
      auto* d = qobject_cast<CExportDlg*>(&dialog);
      if (!d) return false;  // the frame rate: Cancel keeps 30
      if (!WaitFor([&] { return p.sink.saveAsked.size() == 1; })) return false;
      QTimer::singleShot(0, [&] { handled = true; });
      if (!WaitFor([&] { return handled; })) return false;
      QObject::connect(&dialog, &QDialog::finished, &dialog, [&closed] { closed = true; });
      ClickButton(dialog, QDialogButtonBox::Cancel);
      stayed = !closed && d->phase() == CExportDlg::Phase::Opening && !d->cancelButton()->isEnabled();
      int writer = -1;  // the pass opens the pipe for reading: let it go with nothing in it
      if (!WaitFor([&] { return (writer = ::open(data.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; })) return false;
      ::close(writer);
      WaitFor([&] { return closed; });
      return dialog.result() == QDialog::Accepted;
    };
    p.frame->playArea()->exportHooks().exportRange(p.frame.get(), *p.doc->search(), w->window(), kFirst, kFirst + 2);
    QVERIFY(stayed);
    QVERIFY(closed);
    QCOMPARE(p.sink.messages, QStringList{kCannotCreate});
    QVERIFY(!fs::exists(avi));
  }

  // The row's window plays at speed 0.1 over frames a second apart: the second pass keeps
  // their spacing (2 s each), so Cancel comes while it runs.
  void CancelStopsTheRecordingPassAndTheFileKeepsItsFrames() {
    TempHome home;
    const fs::path idx = Recording(home, 40);
    TestPlayer p(home);
    CPlayWnd* w = OpenRow(p, idx);
    QVERIFY(w);
    w->SetSpeed(0);
    w->Run(CPlayWnd::Command::PlayForward);
    const fs::path avi = home.root() / "slow.avi";
    p.sink.saveFile = QString::fromStdString(avi.string());
    bool paced = false;
    p.sink.onDialog = [&](QDialog& dialog) {
      auto* d = qobject_cast<CExportDlg*>(&dialog);
      if (!d) return false;  // the frame rate: Cancel keeps 30
      if (!WaitFor([d] { return d->phase() == CExportDlg::Phase::Ready; })) return false;
      d->recordingButton()->click();
      if (!WaitFor([d] { return d->status().endsWith(" frames"); })) return false;
      paced = w->window().Status().state == engine::kStateForward;
      ClickButton(dialog, QDialogButtonBox::Cancel);
      if (!WaitFor([d] { return d->phase() == CExportDlg::Phase::Done; })) return false;
      return Accept(dialog);
    };
    p.frame->playArea()->exportHooks().exportRange(p.frame.get(), *p.doc->search(), w->window(), kFirst, kFirst + 39);
    QVERIFY(paced);
    QCOMPARE(p.sink.messages, QStringList{"Recording fail."});
    const QString probed = Probe(avi);
    QVERIFY2(probed.startsWith("codec_tag_string=MP42|r_frame_rate=30/1|nb_read_frames="), qPrintable(probed));
    QVERIFY2(probed.section('=', -1).toInt() < 40, qPrintable(probed));
    p.frame->playArea()->CloseAll();
  }

  // Save as with an AVI name records every frame the window shows from then on; Save as again
  // stops it. The toolbar's button is checked meanwhile and pane 0 counts the frames.
  void TheRecordCommandWritesTheFramesShown() {
    TempHome home;
    const fs::path idx = Recording(home, 12, 6, 0x83000000u);
    TestPlayer p(home);
    CPlayWnd* w = OpenRow(p, idx);
    QVERIFY(w);
    QVERIFY(!w->action(CPlayWnd::Command::SaveAs)->isEnabled());  // nothing shown yet
    QVERIFY(ShowFirstFrame(w));
    w->Refresh();
    QVERIFY(w->action(CPlayWnd::Command::SaveAs)->isEnabled());

    const fs::path avi = home.root() / "shown.avi";
    p.sink.saveFile = QString::fromStdString(avi.string());
    p.sink.onDialog = [](QDialog& dialog) {
      auto* rate = qobject_cast<CCodecDlg*>(&dialog);
      if (!rate) return false;
      rate->rateCombo()->setCurrentText("10");
      return Accept(dialog);
    };
    w->Run(CPlayWnd::Command::SaveAs);
    QCOMPARE(p.sink.saveFilters, QStringList{"AVI Files (*.avi)|*.avi|IDX&FJP Files (*.idx)|*.idx||"});
    QCOMPARE(p.sink.dialogs, QStringList{"Frame Rate"});
    QVERIFY(w->action(CPlayWnd::Command::SaveAs)->isChecked());
    QCOMPARE(w->pane(0)->text(), QString("REC 0"));

    w->SetSpeed(8);
    w->Run(CPlayWnd::Command::PlayForward);
    QVERIFY(WaitFor([w] { return w->window().Status().atEnd; }));
    QVERIFY(WaitFor([w] { return w->window().Recording().frames == 11; }));  // frames 1 to 11
    w->Refresh();
    QCOMPARE(w->pane(0)->text(), QString("REC 11"));
    w->Run(CPlayWnd::Command::SaveAs);
    QVERIFY(!w->window().Recording().recording);
    QVERIFY(!w->action(CPlayWnd::Command::SaveAs)->isChecked());
    QCOMPARE(w->pane(0)->text(), w->accessibleName());  // the window's name again
    QCOMPARE(Probe(avi), QString("codec_tag_string=MP42|r_frame_rate=10/1|nb_read_frames=11"));
    const auto captions = Bytes(home.root() / "shown.smi");
    QVERIFY(std::string(captions.begin(), captions.end()).find("Event driven recording start") != std::string::npos);
    QVERIFY(p.sink.messages.isEmpty());
  }

  // The snapshot of the shown frame: the stored record when the time is not drawn over the
  // picture, a new JPEG behind the stored header when it is; the frame's time names the file.
  void ASnapshotIsTheStoredRecordOrAJpegWithTheTime() {
    TempHome home;
    const fs::path idx = Recording(home, 3);
    TestPlayer p(home);
    CPlayWnd* w = OpenRow(p, idx);
    QVERIFY(w);
    QVERIFY(ShowFirstFrame(w));
    const std::vector<uint8_t> record = w->window().CurrentRecord();
    QAction* overlay = nullptr;
    for (QAction* a : w->toolBar()->actions())
      if (a->text() == "Time") overlay = a;
    QVERIFY(overlay && overlay->isChecked());

    const fs::path plain = home.root() / "plain.jpg", timed = home.root() / "timed.jpg";
    overlay->setChecked(false);
    p.sink.saveFile = QString::fromStdString(plain.string());
    w->Run(CPlayWnd::Command::Snapshot);
    QCOMPARE(p.sink.saveAsked, QStringList{"20240506 07h08m00s100[CAM1]"});
    QCOMPARE(p.sink.saveFilters, QStringList{"JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg||"});
    QVERIFY(Bytes(plain) == record);

    overlay->setChecked(true);
    p.sink.saveFile = QString::fromStdString(timed.string());
    w->Run(CPlayWnd::Command::Snapshot);
    const std::vector<uint8_t> drawn = Bytes(timed);
    QVERIFY(!drawn.empty() && drawn != record);
    QVERIFY(Djpeg(timed).startsWith("P6\n32 24\n255\n"));

    p.sink.saveFile.clear();  // Cancel writes nothing
    w->Run(CPlayWnd::Command::Snapshot);
    QCOMPARE(p.sink.saveAsked.size(), 3);
    QVERIFY(p.sink.messages.isEmpty());
  }
};

int RunExportTest(int argc, char** argv) {
  ExportTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace qv::player::ui::test

#include "export_test.moc"
