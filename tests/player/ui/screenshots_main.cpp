// player_screenshots: the README's pictures of the player. It serves recordings with moving
// pictures from a simulated recording server, opens the server in the main window, searches,
// plays, and saves the window as PNG files. scripts/screenshots runs it under Xvfb.
//
//   player_screenshots --out DIR
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/index_entry.h"
#include "player/test_recordings.h"
#include "player/ui/m_play_wnd.h"
#include "player/ui/play_wnd.h"
#include "player/ui/search_result_view.h"
#include "player/ui/search_view.h"
#include "player/ui/srv_tree_view.h"
#include "player/ui/ui_test_support.h"
#include "tools/qvsim/nip/nip_server.h"

namespace {
namespace fs = std::filesystem;
using namespace qv::player::ui;
using namespace qv::player::ui::test;

constexpr int kWidth = 352;
constexpr int kHeight = 240;
// Frames are 352x240, and the count of 120 is the clip length for all nine cameras.
constexpr int kFrames = 120;  // 12 seconds at 10 pictures a second

// A street scene: sky, road, a car that moves with the frame number, the camera's name.
std::vector<uint8_t> Scene(int camera, int frame) {
  // The image is drawn with QPainter and then copied row by row into a tightly packed BGR buffer
  // of width*height*3 bytes. Copying per scan line keeps this right even if QImage pads its rows.
  QImage image(kWidth, kHeight, QImage::Format_BGR888);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, kHeight / 2);
  sky.setColorAt(0, QColor(70 + camera * 12, 110, 170));
  sky.setColorAt(1, QColor(180, 200, 215));
  p.fillRect(0, 0, kWidth, kHeight / 2, sky);
  p.fillRect(0, kHeight / 2, kWidth, kHeight / 2, QColor(90, 95, 90));
  p.fillRect(0, kHeight * 3 / 4 - 2, kWidth, 4, QColor(230, 230, 210));
  // Each of four buildings is 60 wide with an extra height of (b*13+camera*7)%50, 0 to 49 pixels,
  // so each camera's skyline differs.
  for (int b = 0; b < 4; ++b)
    p.fillRect(20 + b * 85, kHeight / 2 - 40 - (b * 13 + camera * 7) % 50, 60, 40 + (b * 13 + camera * 7) % 50,
               QColor(120 + b * 20, 100 + camera * 10, 90));
  // The car moves 3 to 5 pixels a frame depending on camera%3 and wraps over width+80. The -60
  // lets it enter from off screen. For camera 1: frame 0 gives (0+40)%432-60 = -20, and frame 10
  // gives (40+40)%432-60 = 20.
  const int x = (frame * (3 + camera % 3) + camera * 40) % (kWidth + 80) - 60;
  p.setBrush(QColor::fromHsv((camera * 47) % 360, 200, 220));
  p.setPen(Qt::black);
  p.drawRoundedRect(x, kHeight * 3 / 4 - 30, 60, 24, 6, 6);
  p.setBrush(Qt::black);
  p.drawEllipse(x + 8, kHeight * 3 / 4 - 10, 12, 12);
  p.drawEllipse(x + 40, kHeight * 3 / 4 - 10, 12, 12);
  p.end();
  std::vector<uint8_t> bgr(static_cast<std::size_t>(kWidth * kHeight * 3));
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(bgr.data() + static_cast<std::size_t>(y) * kWidth * 3, image.constScanLine(y), kWidth * 3);
  return bgr;
}

// An event of the recording side after a frame of `spec`'s camera (media type 1 entry).
void AppendEvent(qv::testing::RecordingWriter& w, const qv::testing::FrameSpec& spec, int n) {
  // The six codes are cycled by n%6.
  static constexpr uint32_t kCodes[] = {0x83000000, 0x83000009, 0x8300000F, 0x8300000D, 0x8300000A, 0x85000000};
  const EventSpec event{static_cast<int16_t>(spec.site), 0, kCodes[n % 6], static_cast<int32_t>(spec.writeTime)};
  qv::IndexEntry e;
  e.serverIndex = spec.site;
  // The camera field carries the media type in its high byte, so this entry is read as an event
  // for spec's camera.
  e.camera = static_cast<uint16_t>(spec.camera | (qv::kMediaEvent << 8));
  e.writeTime = spec.writeTime;
  // The event goes into the data path with its extension removed, and the returned offset is what
  // the index entry points at.
  e.offset = AppendEventRecord(fs::path(w.DataPath()).replace_extension(), event);
  const auto bytes = qv::EncodeIndexEntry(e);
  // The first 20 bytes of the encoded entry are appended to the index file in binary mode.
  std::ofstream(w.IndexPath(), std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(bytes.data()), 20);
}

// Three video servers with three cameras each, recorded over the last minutes.
void WriteStore(const fs::path& root) {
  const char* sites[] = {"Lobby", "Gate", "Dock"};
  const char* cameras[] = {"Entrance", "Hall", "Stairs"};
  // Recording starts 900 seconds before now.
  const auto start = static_cast<uint32_t>(std::time(nullptr) - 900);
  for (int s = 0; s < 3; ++s) {
    // Sites 1 to 3 go to directories 0000d1 to 0000d3.
    qv::testing::RecordingWriter w(root / "Storage" / ("0000d" + std::to_string(s + 1)), 0);
    for (int f = 0; f < kFrames; ++f)
      for (int c = 1; c <= 3; ++c) {
        qv::testing::FrameSpec spec;
        spec.site = static_cast<uint16_t>(s + 1);
        spec.camera = static_cast<uint16_t>(c);
        spec.server = sites[s];
        spec.cameraName = cameras[c - 1];
        spec.width = kWidth;
        spec.height = kHeight;
        // The seconds field is f/10 and the next field is (f%10)*10. For example, f=37 gives 3 and
        // 70.
        spec.time = {2025, 3, 14, 9, 30, static_cast<uint8_t>(f / 10), static_cast<uint8_t>((f % 10) * 10)};
        // Camera c's input is on while f/40 == c. That is frames 40 to 79 for camera 1 and 80 to
        // 119 for camera 2; camera 3 never, since f/40 is at most 2.
        spec.inputs = static_cast<uint8_t>(f / 40 == c ? 1 : 0);
        // Camera c's motion bit is set on frames 20 to 39, 60 to 79 and 100 to 119.
        spec.motion = static_cast<uint8_t>((f / 20) % 2 ? 1 << (c - 1) : 0);
        // writeTime advances one second every 10 frames.
        spec.writeTime = start + static_cast<uint32_t>(f / 10);
        // s*3+c numbers the nine cameras 1 to 9, so each draws a distinct scene.
        const auto record = qv::testing::MakeFrameRecord(spec, Scene(s * 3 + c, f));
        w.Append(record, qv::MakeIndexEntry(qv::FrameHeaderView(record.data()), spec.writeTime, 0));
        // Camera 1 gets an event after frames 3, 11, ..., 115, 15 events with n running 0 to 14.
        if (c == 1 && f % 8 == 3) AppendEvent(w, spec, f / 8);
      }
  }
}

bool Save(QWidget& window, const fs::path& file) {
  // grab renders the widget, and save picks the format from the file's extension.
  const bool ok = window.grab().save(QString::fromStdString(file.string()));
  std::printf("%s %s\n", ok ? "wrote" : "could not write", file.c_str());
  return ok;
}

// Plays the checked windows for a moment, then pauses them so every picture stands.
void PlayAWhile(CMPlayWnd& play, int frames) {
  play.RunAll(CPlayWnd::Command::PlayForward);
  // WaitFor's result is ignored, so on a timeout the windows are still paused and the picture
  // saved.
  WaitFor([&] {
    for (CPlayWnd* w : play.Windows())
      if (w->window().TakePicture().position < frames) return false;
    return true;
  });
  play.RunAll(CPlayWnd::Command::Pause);
  // A predicate that never holds just spins the event loop for WaitFor's limit of 1, letting the
  // last pictures paint.
  WaitFor([] { return false; }, 1);  // the last pictures painted
}

int Run(const fs::path& out) {
  TempHome home;
  WriteStore(home.root() / "store");
  auto store = qvsim::NipStore::Load(home.root() / "store", nullptr);
  // The comma expression prints the error and then returns 1.
  if (!store) return std::fprintf(stderr, "store: %s\n", store.error().message.c_str()), 1;
  auto nip = qvsim::NipServer::Start(std::move(*store), {});
  if (!nip) return std::fprintf(stderr, "nip: %s\n", nip.error().message.c_str()), 1;
  TestPlayer p(home, {}, home.root() / "store" / "Storage" / "0000d1");
  p.frame->resize(1500, 920);
  const int index = p.document->AddServer({qv::player::engine::kKindDirect, "Headquarters", "127.0.0.1",
                                           (*nip)->port(), "admin", "", ""});
  CSrvTreeView* tree = p.frame->tree();
  tree->Reload();
  tree->setCurrentItem(tree->ServerItem(1, index));
  // Opening is done once the tree is idle and the server item has its three site children.
  if (!WaitFor([&] { return !tree->busy() && tree->ServerItem(1, index)->childCount() == 3; }))
    return std::fprintf(stderr, "the server did not open\n"), 1;
  QTreeWidgetItem* lobby = tree->ServerItem(1, index)->child(0);
  lobby->setExpanded(true);
  tree->setCurrentItem(lobby);
  if (!p.SearchAndWait()) return std::fprintf(stderr, "the search did not end\n"), 1;
  CSearchResultView* rows = p.frame->resultView();
  rows->SetChecked(rows->topLevelItem(0), true);
  rows->SetChecked(rows->topLevelItem(1), true);
  PlayAWhile(*p.frame->playArea(), 35);
  if (!Save(*p.frame, out / "player-search.png")) return 1;

  tree->setCurrentItem(tree->ServerItem(1, index));  // every site
  if (!p.SearchAndWait()) return std::fprintf(stderr, "the search did not end\n"), 1;
  // The count bound covers a search that returns fewer than nine rows.
  for (int i = 0; i < 9 && i < rows->topLevelItemCount(); ++i) rows->SetChecked(rows->topLevelItem(i), true);
  PlayAWhile(*p.frame->playArea(), 60);
  return Save(*p.frame, out / "player-nine-cameras.png") ? 0 : 1;
}

}  // namespace

// Only "--out DIR" is accepted. "--help" prints usage to stdout and returns 0; any other argument,
// or "--out" without a value, prints it to stderr and returns 2.
int main(int argc, char** argv) {
  fs::path out = ".";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fputs("Usage: player_screenshots [--out DIR]\n"
                 "Writes player-search.png and player-nine-cameras.png of the player's main window.\n",
                 std::strcmp(argv[i], "--help") == 0 ? stdout : stderr);
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
  }
  // The application object must exist before Run creates any widget.
  QApplication app(argc, argv);
  fs::create_directories(out);
  return Run(out);
}
