// AVI export measured against ffmpeg on the same frames:
//  1. frames per second of an export of a D1 (704 x 480) recording through the export library
//     (read through the play list and reader, decoded, encoded, written with captions), against
//     the ffmpeg program decoding the same JPEG frames and encoding them with the same encoder
//     at the same quantiser, every frame a key frame. Both use the whole machine; the two run
//     in turn, round after round, and the best round of each counts (the machine is shared).
//     Goals: at least 1.2 x ffmpeg for MPEG-4 V2, at least 1.0 x for Video 1.
//  2. memory: the peak resident size of an export of the recording against one of its first
//     half; flat when they differ by less than 4 MB.
// Every export runs in a child process of its own (a clean heap, its own peak size).
//
//   build/release/bin/bench_export [--frames 600] [--rounds 3] [--codec both|mpeg4v2|msvideo1]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/frame_record.h"
#include "common/index_entry.h"
#include "common/jpeg_codec.h"
#include "player/export/export_run.h"
#include "player/export/play_list_source.h"
#include "player/playback/dir_file.h"
#include "player/search/search_run.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qv;
using namespace qv::player;

constexpr int kWidth = 704, kHeight = 480;
constexpr int kDistinctPictures = 24;
constexpr uint32_t kT0 = 1714980000;

struct Options {
  int frames = 600;
  int rounds = 3;
  bool mpeg4 = true;
  bool video1 = true;
};

// A camera-like picture: smooth gradients, a moving block pattern and some sensor noise.
std::vector<uint8_t> Picture(int n) {
  std::vector<uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 3);
  uint32_t noise = 12345u + static_cast<uint32_t>(n);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      const int block = (((x + n * 8) / 32) + (y / 32)) % 2;
      p[0] = static_cast<uint8_t>(x * 200 / kWidth + (noise >> 29));
      p[1] = static_cast<uint8_t>(y * 160 / kHeight + block * 60 + (noise >> 30));
      p[2] = static_cast<uint8_t>(((x + y + n * 4) % 256) / 2 + 40 + (noise >> 30));
    }
  return px;
}

std::vector<uint8_t> Record(const std::vector<uint8_t>& jpeg, int i) {
  FrameHeader h;
  h.camera = 1;
  const int ms = i * 200;
  h.time = CaptureTime{2024, 5, 6, 7, static_cast<uint8_t>(ms / 60000 % 60), static_cast<uint8_t>(ms / 1000 % 60),
                       static_cast<uint8_t>(ms / 10 % 100)};
  h.totalLength = static_cast<uint32_t>(4 + h.headerLength + jpeg.size() - 2);
  std::vector<uint8_t> r;
  const auto head = EncodeFrameHeader(h);
  r.insert(r.end(), head.begin(), head.end());
  r.insert(r.end(), jpeg.begin() + 2, jpeg.end());
  return r;
}

// REC_0000.fjp/.idx of `frames` records (index times one per frame from kT0), and the same
// pictures as one MJPEG stream for ffmpeg.
fs::path WriteRecording(const fs::path& root, int frames) {
  std::vector<std::vector<uint8_t>> jpegs;
  JpegEncoder encoder;
  for (int n = 0; n < kDistinctPictures; ++n) {
    jpegs.emplace_back();
    const auto px = Picture(n);
    if (!encoder.EncodeBgr(px.data(), kWidth, kHeight, kWidth * 3, 80, false, jpegs.back())) std::exit(1);
  }
  std::ofstream data(root / "REC_0000.fjp", std::ios::binary), index(root / "REC_0000.idx", std::ios::binary);
  std::ofstream mjpeg(root / "frames.mjpeg", std::ios::binary);
  uint32_t offset = 0;
  for (int i = 0; i < frames; ++i) {
    const auto r = Record(jpegs[static_cast<std::size_t>(i % kDistinctPictures)], i);
    data.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    mjpeg.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    const auto e = EncodeIndexEntry(MakeIndexEntry(FrameHeaderView(r.data()), kT0 + static_cast<uint32_t>(i), offset));
    index.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size()));
    offset += static_cast<uint32_t>(r.size());
  }
  return root / "REC_0000.fjp";
}

// Our export of the first `frames` frames, in this (child) process. The exit code.
int ExportChild(const fs::path& root, const fs::path& data, CodecChoice codec, int frames) {
  ResultStore store(root / ("pl" + std::to_string(::getpid())), 1);
  RunSearch({kModeSingleRecording, nullptr, data.string()}, {SearchCondition{}}, 0, std::nullopt, store, {});
  CPlayList list;
  list.Create(&store, 0, 1);
  CDirFile reader({});
  reader.Open(data);
  PlayListSource source(list, reader);
  ExportOptions o;
  o.start = kT0;
  o.end = kT0 + static_cast<uint32_t>(frames) - 1;
  o.writer.codec = codec;
  const auto r = RunExport(source, (root / "ours.avi").string(), o);
  store.Clear();
  return r.success && r.framesWritten == frames ? 0 : 1;
}

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the child and the children it waited for
  long peakKb = 0;
  bool ok = false;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

template <class Child>
Run InChild(Child child) {
  const auto t = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {std::chrono::duration<double>(Clock::now() - t).count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
          usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

Run Ffmpeg(const fs::path& root, CodecChoice codec) {
  const std::string encoder = codec == CodecChoice::Video1 ? "-c:v msvideo1 -keyint_min 0" : "-c:v msmpeg4v2 -q:v 2 -g 1";
  const std::string command = "ffmpeg -nostdin -v error -y -f mjpeg -i '" + (root / "frames.mjpeg").string() + "' " +
                              encoder + " -f avi '" + (root / "ffmpeg.avi").string() + "'";
  return InChild([&] { return std::system(command.c_str()) == 0 ? 0 : 1; });
}

bool Compare(const fs::path& root, const fs::path& data, const Options& o, CodecChoice codec, const char* label,
             double goal) {
  double ours = 0, theirs = 0, oursCpu = 1e9, theirsCpu = 1e9;
  for (int round = 0; round < o.rounds; ++round) {
    const Run a = InChild([&] { return ExportChild(root, data, codec, o.frames); });
    const Run b = Ffmpeg(root, codec);
    if (!a.ok || !b.ok) {
      std::printf("  %s: a run failed (ours %s, ffmpeg %s)\n", label, a.ok ? "ok" : "failed", b.ok ? "ok" : "failed");
      return false;
    }
    ours = std::max(ours, o.frames / a.seconds);
    theirs = std::max(theirs, o.frames / b.seconds);
    oursCpu = std::min(oursCpu, a.cpuSeconds * 1000 / o.frames);
    theirsCpu = std::min(theirsCpu, b.cpuSeconds * 1000 / o.frames);
  }
  const double ratio = ours / theirs;
  std::printf("  %-24s %9.1f  %10.1f  %5.2fx  >= %.1fx %-7s  %8.2f  %10.2f\n", label, ours, theirs, ratio, goal,
              ratio >= goal ? "MET" : "NOT MET", oursCpu, theirsCpu);
  return ratio >= goal;
}

int Usage(int code) {
  std::printf(
      "bench_export: frames per second of an AVI export of a D1 recording against ffmpeg encoding the\n"
      "same JPEG frames with the same encoder and quantiser (alternating rounds, best of each), and\n"
      "the peak memory of an export against one of half its length.\n\n"
      "  --frames N     frames of the recording (default 600, at least 50)\n"
      "  --rounds N     rounds of the two (default 3)\n"
      "  --codec C      both (default), mpeg4v2 or msvideo1\n"
      "  --help         this text\n");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return Usage(0);
    if (i + 1 >= argc) {
      std::fprintf(stderr, "bench_export: unknown argument or missing value: %s (see --help)\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (a == "--frames") o.frames = std::max(50, std::atoi(v.c_str()));
    else if (a == "--rounds") o.rounds = std::max(1, std::atoi(v.c_str()));
    else if (a == "--codec" && (v == "both" || v == "mpeg4v2" || v == "msvideo1")) {
      o.mpeg4 = v != "msvideo1";
      o.video1 = v != "mpeg4v2";
    } else {
      std::fprintf(stderr, "bench_export: unknown argument %s %s (see --help)\n", a.c_str(), v.c_str());
      return 2;
    }
  }
  char pattern[] = "/tmp/bench_export_XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  const fs::path data = WriteRecording(root, o.frames);
  std::printf("export of %d D1 (%d x %d) frames, %ld cores, best of %d alternating rounds:\n", o.frames, kWidth, kHeight,
              ::sysconf(_SC_NPROCESSORS_ONLN), o.rounds);
  std::printf("  %-24s %9s  %10s  %6s  %-13s  %8s  %10s\n", "codec", "ours fps", "ffmpeg fps", "ratio", "goal",
              "ours cpu", "ffmpeg cpu");
  std::printf("  %-24s %9s  %10s  %6s  %-13s  %8s  %10s\n", "", "", "", "", "", "ms/frame", "ms/frame");
  bool met = true;
  if (o.mpeg4) met &= Compare(root, data, o, CodecChoice::Mpeg4V2, "MPEG-4 V2 (quantiser 2)", 1.2);
  if (o.video1) met &= Compare(root, data, o, CodecChoice::Video1, "Video 1", 1.0);
  const Run half = InChild([&] { return ExportChild(root, data, CodecChoice::Mpeg4V2, o.frames / 2); });
  const Run full = InChild([&] { return ExportChild(root, data, CodecChoice::Mpeg4V2, o.frames); });
  const double growMb = (full.peakKb - half.peakKb) / 1024.0;
  std::printf("memory: peak resident %d frames %.1f MB, %d frames %.1f MB (goal: flat, < 4 MB apart) %s\n",
              o.frames / 2, half.peakKb / 1024.0, o.frames, full.peakKb / 1024.0, growMb < 4 ? "MET" : "NOT MET");
  fs::remove_all(root);
  return met && half.ok && full.ok ? 0 : 1;
}
