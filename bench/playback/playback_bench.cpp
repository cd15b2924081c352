// The playback engine measured through its headless view:
//  1. pacing error at the paced speeds 0-7: the spacing between two shown frames against the
//     recorded spacing divided by the speed factor (capped at 2000 ms), mean and 95th
//     percentile in milliseconds. Goal: mean under 2 ms.
//  2. frames per second of an unpaced pump (speed "X10(fastest)") over D1 (704 x 576) pictures,
//     against libjpeg-turbo's own tjbench decoding the same picture in one process (the
//     "Frame rate" of its decompression). Goal: at least 0.9 of tjbench's rate.
// Recordings are written in the control's format into a temporary folder.
//
//   build/release/bin/bench_playback [--pacing-seconds 2.5] [--frames 600] [--tjbench PATH]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "common/frame_record.h"
#include "common/index_entry.h"
#include "common/jpeg_codec.h"
#include "player/playback/headless_view.h"
#include "player/search/search_run.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qv;
using namespace qv::player;

// Defaults match the usage text. "tjbench" is looked up on the PATH by the shell that popen
// starts.
struct Options {
  double pacingSeconds = 2.5;
  int frames = 600;
  std::string tjbench = "tjbench";
};

// A picture with texture, so that its JPEG has a realistic size.
std::vector<uint8_t> Picture(int w, int h) {
  // A fixed seed makes every call with the same size return the same pixels. The linear
  // congruential noise, gradients, 16-pixel checkerboard and xor pattern give the JPEG texture.
  std::vector<uint8_t> px(static_cast<std::size_t>(w * h * 3));
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245 + 12345;
      uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 3)];
      p[0] = static_cast<uint8_t>((x * 255) / w + (seed >> 28));
      p[1] = static_cast<uint8_t>((y * 255) / h + ((x / 16 + y / 16) % 2) * 40);
      p[2] = static_cast<uint8_t>(((x ^ y) & 0xFF) / 2 + (seed >> 29));
    }
  return px;
}

// A frame record: the 60-byte header, then the JPEG after its start-of-image marker.
std::vector<uint8_t> Record(const std::vector<uint8_t>& jpeg, int64_t ms) {
  FrameHeader h;
  h.camera = 1;
  // `ms` is a time of day in milliseconds, split into hour, minute, second and hundredths. For
  // example, 36000000 becomes 10:00:00.00.
  h.time = CaptureTime{2024, 5, 6, static_cast<uint8_t>(ms / 3600000 % 24), static_cast<uint8_t>(ms / 60000 % 60),
                       static_cast<uint8_t>(ms / 1000 % 60), static_cast<uint8_t>(ms / 10 % 100)};
  // The length counts 4 bytes, the header, and the JPEG without its 2-byte start-of-image marker,
  // which the insert below skips.
  h.totalLength = static_cast<uint32_t>(4 + h.headerLength + jpeg.size() - 2);
  std::vector<uint8_t> r;
  const auto head = EncodeFrameHeader(h);
  r.insert(r.end(), head.begin(), head.end());
  r.insert(r.end(), jpeg.begin() + 2, jpeg.end());
  return r;
}

// Writes REC_0000.fjp/.idx with one frame per entry of `msTimes`.
fs::path WriteRecording(const fs::path& folder, const std::vector<uint8_t>& jpeg, const std::vector<int64_t>& msTimes) {
  // `offset` is the byte position of each record in the .fjp. Index times are a base plus whole
  // seconds of `ms`, so frames 20-60 ms apart share index seconds.
  fs::create_directories(folder);
  std::ofstream data(folder / "REC_0000.fjp", std::ios::binary | std::ios::trunc);
  std::ofstream index(folder / "REC_0000.idx", std::ios::binary | std::ios::trunc);
  uint32_t offset = 0;
  for (int64_t ms : msTimes) {
    const auto r = Record(jpeg, ms);
    data.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    IndexEntry e = MakeIndexEntry(FrameHeaderView(r.data()), static_cast<uint32_t>(1714979280 + ms / 1000), offset);
    const auto b = EncodeIndexEntry(e);
    index.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    offset += static_cast<uint32_t>(r.size());
  }
  return folder / "REC_0000.fjp";
}

// Plays the recording at `speed` to its end; the shown frames.
std::vector<ShownFrame> Play(const fs::path& data, ResultStore& store, int speed) {
  // The search fills `store` with the recording's frames, and the play list is built from that
  // store.
  const auto found = RunSearch({kModeSingleRecording, nullptr, data.string()}, {SearchCondition{}}, 0, std::nullopt, store, {});
  CPlayList list;
  list.Create(&store, 0, 1);
  HeadlessPlayView view;
  {
    // The window lives in its own scope so that it is destroyed before the shown frames are read.
    // RunNotes pumps until the pump suspends at the end, or for at most five minutes.
    CPlayWnd wnd(view, list, nullptr, {kModeSingleRecording, data.string()});
    wnd.ListReady();
    wnd.SetSpeed(speed);
    wnd.PlayForward();
    view.RunNotes(wnd, [&] { return wnd.PumpSuspended(); }, std::chrono::minutes(5));
  }
  std::vector<ShownFrame> frames = view.frames();
  // The end of the list repaints the last frame: keep each position once.
  frames.erase(std::unique(frames.begin(), frames.end(), [](const ShownFrame& a, const ShownFrame& b) { return a.position == b.position; }),
               frames.end());
  (void)found;
  return frames;
}

// The index is floor(p x n), clamped to the last element. For example, 20 values at p = 0.95 give
// index 19, the largest.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// For each paced speed this writes a recording spaced 20, 40, 60 ms in turn (40 ms on average). It
// plays the recording and compares each shown spacing with the recorded spacing over the factor.
int PacingPart(const fs::path& root, const Options& o, double& meanOut) {
  JpegEncoder enc;
  std::vector<uint8_t> jpeg;
  const auto px = Picture(320, 240);
  if (!enc.EncodeBgr(px.data(), 320, 240, 320 * 3, 80, false, jpeg)) return 1;
  ResultStore store(root / "pl", 1);
  std::vector<double> all;
  std::printf("pacing (320 x 240 pictures recorded 20, 40 and 60 ms apart in turn):\n");
  std::printf("  speed  factor  frames  mean error ms  p95 error ms\n");
  for (int speed = 0; speed < kPacedSpeeds; ++speed) {
    const double factor = kSpeedFactors[static_cast<std::size_t>(speed)];
    // The count makes playback last about pacingSeconds. For example, 2.5 s at factor 1 gives 2500
    // / 40 = 62 frames; there are never fewer than 8.
    const int count = std::max(8, static_cast<int>(o.pacingSeconds * 1000 * factor / 40));
    std::vector<int64_t> times;
    int64_t t = 36000000;  // 10:00:00
    for (int i = 0; i < count; ++i) {
      times.push_back(t);
      t += 20 + 20 * (i % 3);
    }
    const fs::path data = WriteRecording(root / ("pace" + std::to_string(speed)), jpeg, times);
    const auto frames = Play(data, store, speed);
    std::vector<double> errors;
    // The first interval has nothing to pace against: the pump starts with no current frame.
    for (std::size_t i = 2; i < frames.size(); ++i) {
      const double shown = std::chrono::duration<double, std::milli>(frames[i].shownAt - frames[i - 1].shownAt).count();
      // llabs keeps the recorded spacing positive whatever the order of the header times.
      const double recorded = static_cast<double>(std::llabs(frames[i].headerMs - frames[i - 1].headerMs));
      // The expected wait is capped at kMaxWaitMs, matching the cap the pump applies to long gaps.
      const double expected = std::min(recorded / factor, static_cast<double>(kMaxWaitMs));
      errors.push_back(std::fabs(shown - expected));
    }
    double mean = 0;
    for (double e : errors) mean += e;
    // Dividing by at least 1 makes a speed with fewer than three shown frames report a mean of 0.
    mean /= std::max<std::size_t>(1, errors.size());
    std::printf("  %5d  %6.1f  %6zu  %13.3f  %12.3f\n", speed, factor, frames.size(), mean, Percentile(errors, 0.95));
    all.insert(all.end(), errors.begin(), errors.end());
  }
  double mean = 0;
  for (double e : all) mean += e;
  mean /= std::max<std::size_t>(1, all.size());
  meanOut = mean;
  std::printf("  all speeds: mean %.3f ms, p95 %.3f ms (goal: mean < 2 ms) %s\n", mean, Percentile(all, 0.95),
              mean < 2.0 ? "MET" : "NOT MET");
  return 0;
}

// Runs tjbench and takes the first "Frame rate:" that follows a line containing "Decompress"; 11
// is the length of "Frame rate:". It returns -1 if the program did not start or printed no such
// line.
double TjbenchFps(const Options& o, const fs::path& jpegFile) {
  const std::string command = o.tjbench + " " + jpegFile.string() + " -benchtime 1 -warmup 0.3 -nowrite 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[512];
  double fps = -1;
  bool decompress = false;
  while (std::fgets(line, sizeof line, pipe)) {
    if (std::strstr(line, "Decompress")) decompress = true;
    if (const char* at = std::strstr(line, "Frame rate:"); at && decompress && fps < 0) fps = std::atof(at + 11);
  }
  ::pclose(pipe);
  return fps;
}

// Measures the unpaced pump (speed 8) over a D1 recording with frames 40 ms apart. It compares
// that rate with a bare decode loop in this process and with tjbench on the same JPEG file.
int DecodePart(const fs::path& root, const Options& o, double& ratioOut) {
  JpegEncoder enc;
  std::vector<uint8_t> jpeg;
  const auto px = Picture(704, 576);
  if (!enc.EncodeBgr(px.data(), 704, 576, 704 * 3, 80, false, jpeg)) return 1;
  const fs::path jpegFile = root / "d1.jpg";
  std::ofstream(jpegFile, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  std::vector<int64_t> times;
  for (int i = 0; i < o.frames; ++i) times.push_back(36000000 + i * 40);
  const fs::path data = WriteRecording(root / "d1", jpeg, times);
  ResultStore store(root / "pl", 2);
  // Rounds of the three, best of each: on a shared machine the load changes from second to
  // second, and interleaving gives each side the same chances.
  double best = 0, raw = 0, tj = -1;
  // The bare loop decodes a frame record built exactly as the recording's records are, with the
  // same decoder interface the comparison names.
  const auto record = Record(jpeg, 0);
  JpegDecoder decoder;
  std::vector<uint8_t> pixels(704 * 576 * 3);
  for (int round = 0; round < 3; ++round) {
    const auto frames = Play(data, store, 8);
    if (frames.size() < 2) return 1;
    // The rate spans the first to the last shown frame, so it counts frames.size() - 1 intervals.
    const double seconds = std::chrono::duration<double>(frames.back().shownAt - frames.front().shownAt).count();
    best = std::max(best, static_cast<double>(frames.size() - 1) / seconds);
    const auto t = Clock::now();
    for (int i = 0; i < o.frames; ++i)
      if (!decoder.DecodeBgr(record, pixels, 704 * 3)) return 1;
    raw = std::max(raw, o.frames / std::chrono::duration<double>(Clock::now() - t).count());
    tj = std::max(tj, TjbenchFps(o, jpegFile));
  }
  std::printf("unpaced D1 pump (704 x 576, %zu-byte JPEG, %d frames, best of 3): %.1f frames/s\n", jpeg.size(), o.frames,
              best);
  std::printf("bare libjpeg decode loop in this process (same picture, same interface, best of 3): %.1f frames/s\n", raw);
  // A non-positive tjbench rate means it did not run. The ratio is then reported as -1, and the
  // part still succeeds.
  if (tj <= 0) {
    std::printf("tjbench (%s) did not run: install libjpeg-turbo-progs or give --tjbench PATH\n", o.tjbench.c_str());
    ratioOut = -1;
    return 0;
  }
  ratioOut = best / tj;
  std::printf("tjbench on the same picture (decompress to BGR, one process, best of 3): %.1f frames/s\n", tj);
  std::printf("ratio pump / tjbench: %.2f (goal >= 0.90) %s;  pump / bare loop: %.2f\n", ratioOut,
              ratioOut >= 0.9 ? "MET" : "NOT MET", best / raw);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::puts(
          "bench_playback: pacing error of the playback pump at speeds 0-7, and its unpaced D1 frame rate against\n"
          "tjbench (libjpeg-turbo-progs) decoding the same picture.\n"
          "  --pacing-seconds S  about how long each paced speed plays (default 2.5)\n"
          "  --frames N          D1 frames of the unpaced run (default 600)\n"
          "  --tjbench PATH      the tjbench program (default: tjbench on the PATH)");
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "bench_playback: %s needs a value (see --help)\n", a.c_str());
      return 2;
    }
    if (a == "--pacing-seconds") o.pacingSeconds = std::atof(argv[++i]);
    else if (a == "--frames") o.frames = std::max(10, std::atoi(argv[++i]));
    else if (a == "--tjbench") o.tjbench = argv[++i];
    else {
      std::fprintf(stderr, "bench_playback: unknown argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  // The work folder is named with the pid, so concurrent runs do not share files. It is removed
  // before exit.
  const fs::path root = fs::temp_directory_path() / ("bench_playback." + std::to_string(::getpid()));
  fs::create_directories(root);
  double mean = 0, ratio = 0;
  int rc = PacingPart(root, o, mean);
  // The decode part runs only if the pacing part succeeded; either part returns 1 only when
  // encoding or decoding fails.
  if (rc == 0) rc = DecodePart(root, o, ratio);
  fs::remove_all(root);
  return rc;
}
