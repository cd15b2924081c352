// Nine D1 play windows in the player's multi-camera window at speed 1x: pictures shown per
// second against the pictures due (goal at least 0.95), and the user-interface thread's longest
// stall, seen by a 5 ms timer (goal under 50 ms). Recordings of nine cameras at 10 pictures a
// second (704 x 576) are written into a temporary folder; the windows run on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise.
//
//   build/release/bin/bench_ui_play [--seconds 10] [--fps 10]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/frame_record.h"
#include "common/index_entry.h"
#include "common/jpeg_codec.h"
#include "player/engine/document.h"
#include "player/engine/engine.h"
#include "player/engine/play.h"
#include "player/ui/img_view.h"
#include "player/ui/m_play_wnd.h"
#include "player/ui/player_doc.h"
#include "player/ui/ui_sink.h"

namespace {
namespace fs = std::filesystem;
using namespace qv;
using namespace qv::player;

// Writes a nine-camera recording pair into a fresh temporary folder, then drives the player's own
// objects over it as a user would. An engine and document back a PlayerDoc that selects the opened
// source, its search result rows each open one play window, and one play-forward command starts
// them all. The event loop then runs for the requested seconds while a 5 ms timer tracks the
// longest gap between its ticks. Each window's count of painted pictures, taken before and after,
// gives the pictures shown. The QApplication must exist before Run, since Run builds widgets and
// timers and calls exec.
constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kWindows = 9;

struct Options {
  double seconds = 10;
  int fps = 10;
};

// A textured D1 picture, different for each camera, so its JPEG has a realistic size.
std::vector<uint8_t> Jpeg(int camera) {
  // Three bytes a pixel, matching the row stride of kWidth * 3 given to EncodeBgr: 704 * 576 * 3 =
  // 1,216,512 bytes.
  std::vector<uint8_t> px(static_cast<std::size_t>(kWidth * kHeight * 3));
  uint32_t seed = 12345u + static_cast<uint32_t>(camera);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // A per-camera pseudo-random sequence whose top bits (0-15 and 0-7) add noise to the
      // gradients, so the picture does not compress to almost nothing. Each channel sum wraps as
      // it is cast to uint8_t.
      seed = seed * 1103515245 + 12345;
      uint8_t* p = &px[static_cast<std::size_t>((y * kWidth + x) * 3)];
      p[0] = static_cast<uint8_t>((x * 255) / kWidth + (seed >> 28) + camera * 20);
      p[1] = static_cast<uint8_t>((y * 255) / kHeight + ((x / 16 + y / 16) % 2) * 40);
      p[2] = static_cast<uint8_t>(((x ^ y) & 0xFF) / 2 + (seed >> 29));
    }
  std::vector<uint8_t> jpeg;
  // Quality 80. On failure the picture is left empty.
  if (!JpegEncoder().EncodeBgr(px.data(), kWidth, kHeight, kWidth * 3, 80, false, jpeg)) jpeg.clear();
  return jpeg;
}

// REC_0000 with `frames` pictures of each of nine cameras (sites 0-2, cameras 1-3), `fps` a
// second by their header times.
fs::path WriteRecording(const fs::path& folder, int frames, int fps) {
  fs::create_directories(folder);
  std::ofstream data(folder / "REC_0000.fjp", std::ios::binary | std::ios::trunc);
  std::ofstream index(folder / "REC_0000.idx", std::ios::binary | std::ios::trunc);
  std::vector<std::vector<uint8_t>> jpegs;
  for (int w = 0; w < kWindows; ++w) jpegs.push_back(Jpeg(w));
  // An empty last picture stops the write, and Run reports it as an encoding failure.
  if (jpegs.back().empty()) return {};
  uint32_t offset = 0;
  for (int f = 0; f < frames; ++f)
    for (int w = 0; w < kWindows; ++w) {
      // Milliseconds since midnight from 10:00:00. For example, fps 10 and f 3 give 36,000,300,
      // which is 10:00:00 with 30 hundredths.
      const int64_t ms = 36000000 + static_cast<int64_t>(f) * 1000 / fps;
      FrameHeader h;
      // Window index to site and camera: w 5 gives site 1, camera 3, so the nine windows cover
      // sites 0-2 with cameras 1-3.
      h.serverIndex = static_cast<uint16_t>(w / 3);
      h.camera = static_cast<uint16_t>(1 + w % 3);
      h.time = CaptureTime{2024, 5, 6, static_cast<uint8_t>(ms / 3600000 % 24), static_cast<uint8_t>(ms / 60000 % 60),
                           static_cast<uint8_t>(ms / 1000 % 60), static_cast<uint8_t>(ms / 10 % 100)};
      const std::vector<uint8_t>& jpeg = jpegs[static_cast<std::size_t>(w)];
      // The record is the encoded header followed by the JPEG without its first two bytes, and
      // totalLength is computed from those same parts.
      h.totalLength = static_cast<uint32_t>(4 + h.headerLength + jpeg.size() - 2);
      std::vector<uint8_t> r;
      const auto head = EncodeFrameHeader(h);
      r.insert(r.end(), head.begin(), head.end());
      r.insert(r.end(), jpeg.begin() + 2, jpeg.end());
      data.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
      // The index time is a fixed base plus whole seconds of ms, so it advances by one each fps
      // pictures of a camera.
      const auto e = EncodeIndexEntry(MakeIndexEntry(FrameHeaderView(r.data()), static_cast<uint32_t>(1714979280 + ms / 1000), offset));
      index.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size()));
      // Each entry's offset is the sum of the sizes of all records before it, so it matches the
      // record's position in the data file.
      offset += static_cast<uint32_t>(r.size());
    }
  return folder / "REC_0000.idx";
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "bench_ui_play: %s\n", what.c_str());
  return 1;
}

int Run(const Options& o, const fs::path& root) {
  // Five seconds of pictures beyond the measured time, so playback does not run out before the
  // loop quits. For example, 10 s at 10 fps gives 150 pictures a camera.
  const int frames = static_cast<int>(o.seconds * o.fps) + 5 * o.fps;
  std::printf("writing %d D1 pictures for each of %d cameras ...\n", frames, kWindows);
  const fs::path idx = WriteRecording(root / "rec", frames, o.fps);
  if (idx.empty()) return Fail("cannot encode the pictures");
  auto engine = engine::Engine::Create({.modelTable = {}, .native = {}, .playlists = root / "pl"});
  if (!engine) return Fail(engine.error().message);
  auto document = engine::Document::Create({});  // the model table next to this program; nothing is stored
  if (!document) return Fail(document.error().message);
  ui::StderrUiSink sink;
  ui::PlayerDoc doc(**engine, **document, sink);
  auto source = (*engine)->Open({idx.string()});
  if (!source) return Fail(source.error().message);
  ui::Selection selection;
  selection.source = std::shared_ptr<engine::Source>(std::move(*source));
  selection.mode = 3;
  doc.Select(std::move(selection));
  // The search must finish before its rows are read below.
  if (doc.search()->Run().outcome != engine::SearchOutcome::Finished) return Fail("the search failed");
  ui::CMPlayWnd play(doc, nullptr);
  play.resize(1600, 1000);
  play.show();
  // One window per result row. Nine are expected, one for each site and camera pair.
  for (const engine::ResultRow& row : doc.search()->Rows()) play.Open(row.server, row.camera);
  if (play.Windows().size() != kWindows) return Fail("not nine windows");

  // The user-interface thread's stalls: the longest gap between two ticks of a 5 ms timer.
  QElapsedTimer clock;
  qint64 lastTick = -1, longestStall = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    // The 5 ms interval is subtracted, so a tick on time counts as no stall. A gap of 47 ms counts
    // as 42.
    if (lastTick >= 0) longestStall = std::max(longestStall, now - lastTick - 5);
    lastTick = now;
  });
  std::vector<uint64_t> paintedBefore;
  // Counts taken before playback, since opening a window may already have painted a picture.
  for (ui::CPlayWnd* w : play.Windows()) paintedBefore.push_back(w->view()->paintedPictures());
  clock.start();
  ticker.start();
  play.RunAll(ui::CPlayWnd::Command::PlayForward);
  // Ends the event loop after the requested time. The elapsed time used below comes from the
  // clock, not from this value.
  QTimer::singleShot(static_cast<int>(o.seconds * 1000), [] { QApplication::quit(); });
  QApplication::exec();
  const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
  ticker.stop();
  uint64_t shown = 0;
  for (std::size_t i = 0; i < play.Windows().size(); ++i)
    shown += play.Windows()[i]->view()->paintedPictures() - paintedBefore[i];
  // For example, 10.0 s at 10 pictures a second over nine windows gives 900 pictures due.
  const double due = elapsed * o.fps * kWindows;
  play.CloseAll();
  std::printf("nine D1 windows at 1x, %d pictures a second each, %.1f s:\n", o.fps, elapsed);
  std::printf("  pictures shown %llu, due %.0f: %.3f of those due (goal >= 0.95)\n",
              static_cast<unsigned long long>(shown), due, static_cast<double>(shown) / due);
  std::printf("  user-interface thread's longest stall: %lld ms (goal < 50 ms)\n", static_cast<long long>(longestStall));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "--seconds") == 0 && value) {
      o.seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--fps") == 0 && value) {
      o.fps = std::atoi(argv[++i]);
    } else {
      const bool help = std::strcmp(argv[i], "--help") == 0;
      std::fputs("Usage: bench_ui_play [--seconds 10] [--fps 10]\n"
                 "Nine D1 play windows at speed 1x: pictures shown against pictures due (goal >= 0.95) and\n"
                 "the user-interface thread's longest stall (goal < 50 ms). Offscreen unless QT_QPA_PLATFORM is set.\n",
                 help ? stdout : stderr);
      return help ? 0 : 2;
    }
  }
  // Checked before any Qt object exists, so bad options never start the platform.
  if (o.seconds <= 0 || o.fps <= 0 || o.fps > 100) return Fail("--seconds and --fps (1-100) must be positive");
  // Must be set before QApplication is constructed, because the platform plugin is chosen then.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string pattern = (fs::temp_directory_path() / "qv-bench-ui-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's name.
  if (!::mkdtemp(pattern.data())) return Fail("no temporary folder");
  const int result = Run(o, pattern);
  // Removes the recording and playlists whether or not Run succeeded.
  fs::remove_all(pattern);
  return result;
}
