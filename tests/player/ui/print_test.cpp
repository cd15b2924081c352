// Printing a frame to a PDF: the text block in its order above the picture, the frame without
// a recording time, and Cancel in the descriptions printing nothing. pdftotext reads the file.
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "player/ui/img_view.h"
#include "player/ui/m_play_wnd.h"
#include "player/ui/play_wnd.h"
#include "player/ui/search_result_view.h"
#include "player/ui/ui_test_support.h"

namespace qv::player::ui::test {
namespace fs = std::filesystem;
namespace {

// Runs pdftotext with "-" so the text arrives on standard output. An empty string comes back if it
// does not finish within 30 seconds or cannot start, so callers fail on the text instead of
// hanging.
QString PdfText(const QString& pdf) {
  QProcess run;
  run.start("pdftotext", {pdf, "-"});
  if (!run.waitForFinished(30000)) return {};
  return QString::fromUtf8(run.readAllStandardOutput());
}

// A window of the recording's first row, stopped on its first frame.
CPlayWnd* FirstFrame(TestPlayer& p, const fs::path& idx) {
  // Returns nullptr at any failed step, so a caller's QVERIFY(w) reports it.
  if (!p.SelectSource(idx.string()) || !p.SearchAndWait()) return nullptr;
  p.frame->resultView()->SetChecked(p.frame->resultView()->topLevelItem(0), true);
  CPlayWnd* w = p.frame->playArea()->Window(0, 1);
  if (!w) return nullptr;
  // StepForward shows one frame, then the picture is polled until it holds an image.
  w->Run(CPlayWnd::Command::StepForward);
  if (!WaitFor([w] { return w->window().TakePicture().hasImage; })) return nullptr;
  return w;
}

// Answers the descriptions dialog with `first` and `second`, or cancels it.
std::function<bool(QDialog&)> Describe(const QString& first, const QString& second, bool print = true) {
  // The lambda captures the strings and flag by copy because it outlives this call. With other
  // than exactly two line edits it presses nothing and returns false.
  return [=](QDialog& dialog) {
    QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    if (edits.size() != 2) return false;
    edits[0]->setText(first);
    edits[1]->setText(second);
    ClickButton(dialog, print ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    return dialog.result() == QDialog::Accepted;
  };
}

}  // namespace

class PrintTest : public QObject {
  Q_OBJECT
 private slots:
  // Prints a frame with a 40-character second description, which the view keeps at 36. The
  // expected lines must then be found in the PDF text in order.
  void TheTextBlockComesInItsOrderAboveTheFrame() {
    TempHome home;
    TestPlayer p(home);
    CPlayWnd* w = FirstFrame(p, WriteRecording(home.root() / "rec", {{0, 1}}, 3));
    QVERIFY(w);
    const QString pdf = QString::fromStdString((home.root() / "frame.pdf").string());
    p.sink.printTo = pdf;
    p.sink.onDialog = Describe("Gate left open", QString(40, 'x'));
    w->Run(CPlayWnd::Command::Print);
    QCOMPARE(p.sink.dialogs, QStringList{"Describe the image information"});
    QCOMPARE(w->view()->secondDescription(), QString(36, 'x'));  // cut to 36 characters
    // Blanks as pdftotext lays them out do not matter: runs of them count as one.
    const QString text = PdfText(pdf).simplified();
    const QStringList expected{"REC_0000.idx",
                               "Status : Di1cDi2cDi3cDi4c",
                               "Recording time : " + QString::fromStdString(engine::TimeText(1714979289)),
                               "Server time : 2024/05/06 07:08:00:100",
                               "Description : Gate left open",
                               "Description : " + QString(36, 'x')};
    // at starts at -1 so the first search begins at 0. found > at rejects both a missing line (-1)
    // and one found before the previous match.
    qsizetype at = -1;
    for (const QString& line : expected) {
      const qsizetype found = text.indexOf(line, at + 1);
      QVERIFY2(found > at, qPrintable("\"" + line + "\" in order in:\n" + text));
      at = found;
    }
  }

  // With the extra arguments {} and 0 given to WriteRecording, the printed text must read "no
  // captured recording time". With two empty descriptions, no Description line may appear.
  void AFrameWithoutARecordingTimeSaysSo() {
    TempHome home;
    TestPlayer p(home);
    CPlayWnd* w = FirstFrame(p, WriteRecording(home.root() / "rec", {{0, 1}}, 2, {}, 0));
    QVERIFY(w);
    const QString pdf = QString::fromStdString((home.root() / "frame.pdf").string());
    p.sink.printTo = pdf;
    p.sink.onDialog = Describe({}, {});
    w->Run(CPlayWnd::Command::PrintDirect);
    const QString text = PdfText(pdf).simplified();
    QVERIFY2(text.contains("Recording time : no captured recording time"), qPrintable(text));
    QVERIFY(!text.contains("Description"));
  }

  // A print answered with OK writes the PDF. A second one answered with Cancel must write nothing
  // and leave both descriptions empty.
  void CancelPrintsNothingAndClearsTheDescriptions() {
    TempHome home;
    TestPlayer p(home);
    CPlayWnd* w = FirstFrame(p, WriteRecording(home.root() / "rec", {{0, 1}}, 2));
    QVERIFY(w);
    const fs::path pdf = home.root() / "frame.pdf";
    p.sink.printTo = QString::fromStdString(pdf.string());
    p.sink.onDialog = Describe("first", "second");
    w->view()->Print(false);
    QVERIFY(fs::exists(pdf));
    // The first PDF is removed so the check after the cancelled print is not met by the old file.
    fs::remove(pdf);
    p.sink.onDialog = Describe("third", "fourth", false);
    w->view()->Print(false);
    QVERIFY(!fs::exists(pdf));
    QVERIFY(w->view()->firstDescription().isEmpty());
    QVERIFY(w->view()->secondDescription().isEmpty());
  }
};

int RunPrintTest(int argc, char** argv) {
  PrintTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace qv::player::ui::test

#include "print_test.moc"
