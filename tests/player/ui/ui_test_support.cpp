/*
 * Supports the player's window tests: TestSink answers every message, dialog, file, URL and
 * printer request from fields the test sets and records what was asked. TempHome makes a temporary
 * folder, points QV_HOME into it and copies in the model table; TestPlayer then builds the engine,
 * the document, PlayerDoc and the main frame over that folder, so the TempHome has to be built
 * first and outlive the player. WaitFor polls while the event loop runs, and WriteRecording writes
 * recordings with frames and event entries for the tests to search.
 */
#include "player/ui/ui_test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <stdlib.h>

#include <fstream>

#include "common/byte_order.h"
#include "common/index_entry.h"
#include "player/test_recordings.h"
#include "player/ui/search_view.h"

namespace qv::player::ui::test {
namespace fs = std::filesystem;

// A queued answer is used first and then removed; with the queue empty a question that offers Yes
// gets Yes and anything else gets Ok, so a Yes/No question with no queued answers is accepted.
QMessageBox::StandardButton TestSink::ShowMessage(QWidget*, const QString& text, QMessageBox::StandardButtons buttons,
                                                  QMessageBox::Icon) {
  messages << text;
  if (!answers.empty()) {
    const auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
}

// The title is recorded even when no hook is set; without a hook the dialog counts as declined.
bool TestSink::RunDialog(QDialog& dialog) {
  dialogs << dialog.windowTitle();
  if (!onDialog) return false;
  return onDialog(dialog);
}

bool TestSink::OpenUrl(const QUrl& url) {
  urls << url;
  return urlResult;
}

// An empty printTo stands for a cancelled printer dialog; otherwise the output goes to that file
// as PDF.
bool TestSink::SetUpPrinter(QWidget*, QPrinter& printer, bool) {
  if (printTo.isEmpty()) return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(printTo);
  return true;
}

// The standard button is tried first; for Ok it falls back to the last button with the accept
// role. A dialog without a button box is left as it is.
void ClickButton(QDialog& dialog, int button) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  if (!box) return;
  QPushButton* b = box->button(static_cast<QDialogButtonBox::StandardButton>(button));
  if (!b && button == QDialogButtonBox::Ok)
    for (QAbstractButton* any : box->buttons())
      if (box->buttonRole(any) == QDialogButtonBox::AcceptRole) b = static_cast<QPushButton*>(any);
  if (b) b->click();
}

// mkdtemp fills in the XXXXXX of the pattern in place. The earlier QV_HOME, and whether it was set
// at all, are kept so the destructor can put it back.
TempHome::TempHome() {
  std::string pattern = (fs::temp_directory_path() / "qv-player-ui-XXXXXX").string();
  if (::mkdtemp(pattern.data())) root_ = pattern;
  hadHome_ = qEnvironmentVariableIsSet("QV_HOME");
  oldHome_ = qgetenv("QV_HOME");
  qputenv("QV_HOME", QByteArray::fromStdString((root_ / "home").string()));
  fs::create_directories(root_ / "program");
  // The engine reads the model table from the program folder, so it is copied there from the
  // build's binary folder.
  fs::copy_file(fs::path(QV_BIN_DIR) / "qv_model.txt", root_ / "program" / "qv_model.txt");
}

// Restores or unsets QV_HOME as it was found; removal errors go to ec so the destructor does not
// throw.
TempHome::~TempHome() {
  if (hadHome_)
    qputenv("QV_HOME", oldHome_);
  else
    qunsetenv("QV_HOME");
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// Any failure to create the engine or the document ends the process with qFatal. The file list
// shows the home root unless another folder is given.
TestPlayer::TestPlayer(const TempHome& home, const std::string& commandLine, fs::path folder) {
  auto e = engine::Engine::Create({.modelTable = (home.root() / "program" / "qv_model.txt").string(), .native = {},
                                   .playlists = home.root() / "playlists"});
  if (!e) qFatal("engine: %s", e.error().message.c_str());
  engine = std::move(*e);
  auto d = engine::Document::Create(commandLine, home.root() / "program");
  if (!d) qFatal("document: %s", d.error().message.c_str());
  document = std::move(*d);
  doc = std::make_unique<PlayerDoc>(*engine, *document, sink);
  frame = std::make_unique<CMainFrame>(*doc, folder.empty() ? home.root() : folder);
  frame->show();
}

// The frame goes first, then doc, the PlayerDoc the frame was built on.
TestPlayer::~TestPlayer() {
  frame.reset();
  doc.reset();
}

// Returns false only when the engine cannot open the text; the title is the file name of the text,
// and site and camera stay -1 unless given.
bool TestPlayer::SelectSource(const std::string& text, int site, int camera) {
  auto source = engine->Open({text});
  if (!source) return false;
  Selection s;
  s.source = std::shared_ptr<engine::Source>(std::move(*source));
  s.mode = s.source->mode();
  s.site = site;
  s.camera = camera;
  s.sites = s.source->Sites();
  s.title = QString::fromStdString(fs::path(text).filename().string());
  doc->Select(std::move(s));
  return true;
}

bool TestPlayer::SearchAndWait() {
  CSearchView* view = frame->searchView();
  view->Search();
  return WaitFor([view] { return !view->running(); });
}

// done is checked before the clock, so a condition that already holds returns true at once;
// otherwise the loop waits 10 ms at a time while events are handled and gives up after seconds ×
// 1000 ms.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QTest::qWait(10);
  }
  return true;
}

// Server goes to bytes 0–1, camera to byte 2, code to bytes 4–7 and time to bytes 8–11; bytes
// 12–19 stay zero here and AppendEventRecord fills them.
std::vector<uint8_t> EventRecord(const EventSpec& spec) {
  std::vector<uint8_t> r(20);
  StoreU16LE(r.data(), static_cast<uint16_t>(spec.server));
  r[2] = static_cast<uint8_t>(spec.camera);
  StoreU32LE(r.data() + 4, spec.code);
  StoreU32LE(r.data() + 8, static_cast<uint32_t>(spec.time));
  return r;
}

// The sizes before appending are where the new data lands: on empty files the call returns 0 and
// the record points at .cud offset 0, and the next call returns 20 with .cud offset 4.
uint32_t AppendEventRecord(const fs::path& base, const EventSpec& spec) {
  const fs::path fle = fs::path(base).replace_extension(".fle"), cud = fs::path(base).replace_extension(".cud");
  std::error_code ec;
  const auto fleSize = static_cast<uint32_t>(fs::exists(fle, ec) ? fs::file_size(fle, ec) : 0);
  const auto cudSize = static_cast<uint32_t>(fs::exists(cud, ec) ? fs::file_size(cud, ec) : 0);
  std::vector<uint8_t> record = EventRecord(spec);
  const uint8_t payload[4] = {1, 2, 3, 4};
  StoreU32LE(record.data() + 12, cudSize);
  StoreU32LE(record.data() + 16, sizeof payload);
  std::ofstream(fle, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(record.data()), 20);
  std::ofstream(cud, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(payload), sizeof payload);
  return fleSize;
}

// For each frame index i one frame is written per pair, with write time firstTime + i (0 when
// firstTime is 0), second i % 60 and shade 40 + (i × 10) % 200, so i = 3 gives shade 70.
fs::path WriteRecording(const fs::path& folder, const std::vector<std::pair<int, int>>& pairs, int frames,
                        const std::vector<std::optional<EventSpec>>& events, uint32_t firstTime) {
  qv::testing::RecordingWriter w(folder, 0);
  const fs::path base = fs::path(w.DataPath()).replace_extension();
  for (int i = 0; i < frames; ++i) {
    for (const auto& [site, camera] : pairs) {
      qv::testing::FrameSpec spec;
      spec.site = static_cast<uint16_t>(site);
      spec.camera = static_cast<uint16_t>(camera);
      spec.cameraName = camera == 1 ? "Door" : camera == 2 ? "Yard" : "Camera " + std::to_string(camera);
      spec.writeTime = firstTime == 0 ? 0 : firstTime + static_cast<uint32_t>(i);
      spec.time.second = static_cast<uint8_t>(i % 60);
      spec.shade = static_cast<uint8_t>(40 + (i * 10) % 200);
      w.Append(spec);
    }
    if (static_cast<std::size_t>(i) < events.size() && events[static_cast<std::size_t>(i)]) {
      // The event entry belongs to the first pair's play list; its record says what happened.
      IndexEntry e;
      e.serverIndex = static_cast<uint16_t>(pairs.front().first);
      // The camera goes in the low byte and kMediaEvent in the high byte.
      e.camera = static_cast<uint16_t>(pairs.front().second | (kMediaEvent << 8));
      e.writeTime = firstTime + static_cast<uint32_t>(i);
      auto bytes = EncodeIndexEntry(e);
      // Bytes 16–19 of the entry hold the record's offset in the ".fle" file.
      StoreU32LE(bytes.data() + 16, AppendEventRecord(base, *events[static_cast<std::size_t>(i)]));
      // The entry is appended straight to the index file, after the frames of round i.
      std::ofstream(w.IndexPath(), std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(bytes.data()), 20);
    }
  }
  return w.IndexPath();
}

}  // namespace qv::player::ui::test
