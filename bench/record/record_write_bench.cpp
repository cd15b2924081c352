// RecordFrame (space check, prepare file, one writev of the record's parts and one write of its
// 20-byte index entry, counters) against the same system calls made directly on two files, with
// the same bytes, alternating in the same run, for records of 30 KB and 60 KB on each given folder
// (by default the system's temporary folder, $TMPDIR or /tmp). Prints records and bytes per second of both and the
// ratio (best of the rounds; the goal is at least 0.9), and the writing thread's CPU time per
// record with its ratio, which other load on the machine disturbs less.
//
//   build/release/bin/bench_record_write [--frames 1000] [--rounds 6] [--dir /var/tmp --dir /dev/shm]
#include <fcntl.h>
#include <time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/frame_record.h"
#include "common/log.h"
#include "common/platform/registry.h"
#include "common/platform/ui_sink.h"
#include "mirado/record/disk_manager.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A received record of `size` bytes: the bare 60-byte header, then filler for the JPEG stream.
std::vector<uint8_t> MakeFrame(std::size_t size) {
  qv::FrameHeader h;
  h.camera = 1;
  h.totalLength = static_cast<uint32_t>(size);
  const auto head = qv::EncodeFrameHeader(h);
  std::vector<uint8_t> f(size, 0x5A);
  std::copy(head.begin(), head.end(), f.begin());
  return f;
}

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Rate {
  double seconds = 0;
  double cpu = 0;  // CPU time of the writing thread (user and system): less disturbed by other load
  double records = 0;
  double bytes = 0;
  double RecordsPerSecond() const { return records / seconds; }
  double MBPerSecond() const { return bytes / seconds / 1048576.0; }
};

// The store's path: a fresh QV_HOME whose drive C is `folder`.
Rate Ours(const fs::path& folder, const std::vector<uint8_t>& pristine, int frames) {
  const fs::path home = folder / "home";
  fs::remove_all(home);
  fs::create_directories(home / "C");
  std::ofstream(home / "registry.ini")
      << "[HKLM\\Software\\Halvorn Dudo\\Mirado IE-A]\nPath - Storage = Storage\nPath - Config = Config\n";
  std::ofstream(home / "drives.ini") << "[drives]\nC = " << (home / "C").string() << "\nC.type = HDD\n";
  qv::platform::HeadlessUiSink ui;
  Rate r;
  {
    qv::record::CQViDB db(qv::platform::DriveMap::Open(home).value(), ui);
    if (!db.Init(home / "Config-0", "0000df", qv::platform::Registry(home))) return r;
    db.SetNames("Bench server", {"Camera 1", "", "", "", "", ""});
    std::vector<uint8_t> frame = pristine;
    // The first frame creates REC_0000 and saves the configuration (synced to disk, as after every
    // new file, once per 600 MiB): not part of the steady per-record cost measured here.
    if (!db.RecordFrame(frame.data(), frame.size(), 0)) return r;
    const auto start = Clock::now();
    const double cpu0 = ThreadCpuSeconds();
    for (int i = 0; i < frames; ++i) {
      std::memcpy(frame.data(), pristine.data(), qv::kFrameHeaderSize);  // a fresh header, as received
      if (!db.RecordFrame(frame.data(), frame.size(), 0)) {
        std::fprintf(stderr, "bench_record_write: RecordFrame failed: %s\n", db.LastErrorText().c_str());
        return r;
      }
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpu = ThreadCpuSeconds() - cpu0;
    r.records = frames;
    r.bytes = static_cast<double>(frames) * static_cast<double>(pristine.size() + 48 + 20);
  }
  fs::remove_all(home);
  return r;
}

// The same calls by hand: per record one writev of header, two name blocks and the rest, and one
// write of 20 bytes, on two files opened for appending.
Rate Raw(const fs::path& folder, const std::vector<uint8_t>& pristine, int frames) {
  const fs::path dir = folder / "raw";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const int data = ::open((dir / "data").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0644);
  const int index = ::open((dir / "index").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<uint8_t> frame = pristine;
  uint8_t blocks[48] = {4, 24, 'B', 0};
  blocks[24] = 5, blocks[25] = 24;
  uint8_t entry[20] = {};
  Rate r;
  const auto start = Clock::now();
  const double cpu0 = ThreadCpuSeconds();
  for (int i = 0; i < frames; ++i) {
    std::memcpy(frame.data(), pristine.data(), qv::kFrameHeaderSize);
    qv::SetTotalLength(frame.data(), static_cast<uint32_t>(frame.size() + 48));  // as the store completes it
    iovec parts[4] = {{frame.data(), 60}, {blocks, 24}, {blocks + 24, 24}, {frame.data() + 60, frame.size() - 60}};
    if (::writev(data, parts, 4) != static_cast<ssize_t>(frame.size() + 48) || ::write(index, entry, 20) != 20) {
      std::perror("bench_record_write: raw write");
      break;
    }
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.cpu = ThreadCpuSeconds() - cpu0;
  r.records = frames;
  r.bytes = static_cast<double>(frames) * static_cast<double>(pristine.size() + 48 + 20);
  ::close(data);
  ::close(index);
  fs::remove_all(dir);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Measures RecordFrame of the recording store against raw writev/write calls of the same bytes with the "
      "same call pattern, alternating in the same run, for records of 30 KB and 60 KB, on each folder. Prints "
      "records/s, MB/s and the ratio (goal: at least 0.9).",
      "bench_record_write");
  int frames = 1000, rounds = 6;
  std::vector<std::string> dirs;
  app.add_option("--frames", frames, "records per measurement")->check(CLI::Range(10, 1000000))->capture_default_str();
  app.add_option("--rounds", rounds, "measurements of each kind; the best is kept")->check(CLI::Range(1, 50))
      ->capture_default_str();
  app.add_option("--dir", dirs,
                 "folders to measure in, each in a subfolder of its own that is removed afterwards (default: the "
                 "system's temporary folder, $TMPDIR or /tmp; /dev/shm measures memory)");
  CLI11_PARSE(app, argc, argv);
  if (dirs.empty()) dirs = {fs::temp_directory_path().string()};
  qv::SetLogLevel(qv::LogLevel::Error);
  std::printf("%-12s %6s %11s %10s %11s %10s %7s %11s %11s %9s\n", "folder", "record", "ours rec/s", "ours MB/s",
              "raw rec/s", "raw MB/s", "ratio", "ours us cpu", "raw us cpu", "cpu ratio");
  for (const std::string& d : dirs) {
    const fs::path folder = fs::path(d) / ("bench-record-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      std::fprintf(stderr, "bench_record_write: cannot create %s: %s (give another --dir)\n", folder.c_str(),
                   ec.message().c_str());
      return 1;
    }
    for (std::size_t size : {30720u, 61440u}) {
      const auto frame = MakeFrame(size);
      Rate ours, raw;
      for (int i = 0; i < rounds; ++i) {
        std::fprintf(stderr, "\r%s %zu KB round %d/%d ", d.c_str(), size / 1024, i + 1, rounds);
        // Each run starts with no dirty pages left by the one before, and the order alternates, so
        // that write-back throttling falls on both alike.
        Rate o, w;
        if (i % 2 == 0) {
          ::sync();
          o = Ours(folder, frame, frames);
          ::sync();
          w = Raw(folder, frame, frames);
        } else {
          ::sync();
          w = Raw(folder, frame, frames);
          ::sync();
          o = Ours(folder, frame, frames);
        }
        if (o.records == 0) return 1;
        if (ours.seconds == 0 || o.seconds < ours.seconds) ours.seconds = o.seconds;
        if (raw.seconds == 0 || w.seconds < raw.seconds) raw.seconds = w.seconds;
        if (ours.cpu == 0 || o.cpu < ours.cpu) ours.cpu = o.cpu;
        if (raw.cpu == 0 || w.cpu < raw.cpu) raw.cpu = w.cpu;
        ours.records = o.records, ours.bytes = o.bytes, raw.records = w.records, raw.bytes = w.bytes;
      }
      std::fprintf(stderr, "\r%60s\r", "");
      std::printf("%-12s %3zu KB %11.0f %10.1f %11.0f %10.1f %7.3f %11.2f %11.2f %9.3f\n", d.c_str(), size / 1024,
                  ours.RecordsPerSecond(), ours.MBPerSecond(), raw.RecordsPerSecond(), raw.MBPerSecond(),
                  ours.RecordsPerSecond() / raw.RecordsPerSecond(), ours.cpu / ours.records * 1e6,
                  raw.cpu / raw.records * 1e6, raw.cpu / ours.cpu);
    }
    fs::remove_all(folder, ec);
  }
  return 0;
}
