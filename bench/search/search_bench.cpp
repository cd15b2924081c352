// Index entries scanned per second by the managed-store scan (the search of a catalogue's
// recording files), against reading the same index files raw with `cat > /dev/null` (cache
// warm) in the same run. Goal: at least 0.5 of the raw rate.
//
// The store is generated in a temporary folder: an exported folder's catalogue with F index
// files fi_NNNN.idx holding N entries in all, 5 entries a second from 1 March 2024 local time
// (a daylight-saving change falls inside for zones that have one), cameras 1-4 in turn, motion
// in area 1 on one entry in 100. The search asks for a time range covering the whole store and
// motion in area 1, so every file is read and every entry matched.
//
//   build/release/bin/bench_search [--entries 10000000] [--files 200] [--runs 3] [--keep DIR]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "common/index_entry.h"
#include "player/search/catalogue.h"
#include "player/search/index_scan.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qv;
using namespace qv::player;

struct Options {
  int64_t entries = 10'000'000;
  int files = 200;
  int runs = 3;
  std::string keep;
};

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::puts(
          "bench_search: index entries scanned per second by the managed-store scan against `cat > /dev/null`\n"
          "of the same files (cache warm), in one run.\n"
          "  --entries N   entries in the generated store (default 10000000)\n"
          "  --files F     index files they are spread over (default 200, at most 2499)\n"
          "  --runs R      timed runs of each side; the best counts (default 3)\n"
          "  --keep DIR    generate into DIR and keep it (default: a temporary folder, removed)");
      std::exit(0);
    } else if (a == "--entries" && hasValue) {
      o.entries = std::atoll(argv[++i]);
    } else if (a == "--files" && hasValue) {
      o.files = std::atoi(argv[++i]);
    } else if (a == "--runs" && hasValue) {
      o.runs = std::atoi(argv[++i]);
    } else if (a == "--keep" && hasValue) {
      o.keep = argv[++i];
    } else {
      std::fprintf(stderr, "bench_search: unknown argument %s (see --help)\n", a.c_str());
      return false;
    }
  }
  if (o.entries < o.files || o.files < 1 || o.files > 2499 || o.runs < 1) {
    std::fprintf(stderr, "bench_search: need 1-2499 files and at least as many entries\n");
    return false;
  }
  return true;
}

std::time_t StoreStart() {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Writes the store; returns the catalogue path.
std::string Generate(const fs::path& folder, const Options& o) {
  fs::create_directories(folder);
  std::vector<uint32_t> ids;
  const int64_t perFile = o.entries / o.files;
  int64_t n = 0;
  const int64_t start = StoreStart();
  std::vector<uint8_t> buffer;
  for (int f = 0; f < o.files; ++f) {
    const int64_t count = f + 1 == o.files ? o.entries - n : perFile;
    buffer.resize(static_cast<std::size_t>(count) * kIndexEntrySize);
    for (int64_t i = 0; i < count; ++i, ++n) {
      IndexEntry e;
      e.serverIndex = 0;
      e.camera = static_cast<uint16_t>(1 + n % 4);
      e.writeTime = static_cast<uint32_t>(start + n / 5);
      e.events[3] = (n % 100 == 37) ? 0x01 : 0;
      e.offset = static_cast<uint32_t>(i * 8000);
      const auto b = EncodeIndexEntry(e);
      std::memcpy(buffer.data() + static_cast<std::size_t>(i) * kIndexEntrySize, b.data(), b.size());
    }
    char name[32];
    std::snprintf(name, sizeof name, "fi_%04d.idx", f + 1);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    ids.push_back(2u << 24 | static_cast<uint32_t>(f + 1));
  }
  const auto cat = EncodeCatalogue(ids);
  std::ofstream(folder / kIndexListName, std::ios::binary)
      .write(reinterpret_cast<const char*>(cat.data()), static_cast<std::streamsize>(cat.size()));
  return (folder / kIndexListName).string();
}

double Seconds(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// `cat` of every index file to /dev/null, in one process; seconds.
double CatSeconds(const fs::path& folder) {
  const std::string command = "cat " + folder.string() + "/fi_*.idx > /dev/null";
  const auto t = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(t);
}

struct ScanRun {
  double seconds = 0;
  int64_t entries = 0;
  int64_t hits = 0;
};

ScanRun Scan(const std::string& catalogue, const Options& o) {
  SearchCondition c;
  c.startYear = 2000;
  c.endYear = 2100;
  c.startMonth = 0;
  c.endMonth = 11;
  c.startDay = 1;
  c.endDay = 31;
  c.startHour = 0;
  c.endHour = 23;
  c.startMinute = 0;
  c.endMinute = 59;
  c.onMask = 0x01000000;  // motion in area 1
  const auto t = Clock::now();
  IndexScan scan(ReadCatalogue(catalogue, NativePathAsIs), catalogue, NativePathAsIs, {c}, 0, std::nullopt);
  std::vector<PlayItem> batch;
  batch.reserve(kManagedBatchSize);
  ScanRun r;
  for (;;) {
    batch.clear();
    const int n = scan.NextBatch(batch, kManagedBatchSize);
    if (n <= 0) break;
    r.hits += n;
  }
  r.seconds = Seconds(t);
  r.entries = scan.stats().entries;
  (void)o;
  return r;
}

// What converting every entry with the C library would cost, on a sample.
double PerEntryLocaltimeSeconds(int64_t sample) {
  const std::time_t start = StoreStart();
  std::tm tm{};
  int64_t sink = 0;
  const auto t = Clock::now();
  for (int64_t i = 0; i < sample; ++i) {
    const std::time_t v = start + i / 5;
    localtime_r(&v, &tm);
    sink += tm.tm_min;
  }
  const double s = Seconds(t);
  if (sink == -1) std::puts("");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) return 2;
  const fs::path folder = o.keep.empty() ? fs::temp_directory_path() / ("bench_search." + std::to_string(::getpid())) : fs::path(o.keep);
  std::printf("generating %lld entries in %d files under %s ...\n", static_cast<long long>(o.entries), o.files, folder.c_str());
  std::fflush(stdout);
  const std::string catalogue = Generate(folder, o);
  const double bytes = static_cast<double>(o.entries) * kIndexEntrySize;

  CatSeconds(folder);  // warm the page cache
  double cat = 1e9, scan = 1e9;
  ScanRun last;
  for (int r = 0; r < o.runs; ++r) {
    const double c = CatSeconds(folder);
    if (c < 0) {
      std::fprintf(stderr, "bench_search: cat failed\n");
      return 1;
    }
    cat = std::min(cat, c);
    last = Scan(catalogue, o);
    scan = std::min(scan, last.seconds);
  }
  if (last.entries != o.entries) {
    std::fprintf(stderr, "bench_search: the scan read %lld entries of %lld\n", static_cast<long long>(last.entries),
                 static_cast<long long>(o.entries));
    return 1;
  }
  const double catRate = bytes / kIndexEntrySize / cat;
  const double scanRate = static_cast<double>(last.entries) / scan;
  const int64_t sample = std::min<int64_t>(o.entries, 2'000'000);
  const double perEntry = PerEntryLocaltimeSeconds(sample) / static_cast<double>(sample);
  std::printf("raw read (cat > /dev/null):   %8.3f s  %12.0f entries/s  %8.1f MB/s\n", cat, catRate, bytes / cat / 1e6);
  std::printf("managed-store scan:           %8.3f s  %12.0f entries/s  (%lld hits)\n", scan, scanRate,
              static_cast<long long>(last.hits));
  std::printf("localtime_r per entry would cost %.1f ns an entry: %.3f s for the store alone\n", perEntry * 1e9,
              perEntry * static_cast<double>(o.entries));
  std::printf("ratio scan / raw: %.2f (goal >= 0.50) %s\n", scanRate / catRate, scanRate / catRate >= 0.5 ? "MET" : "NOT MET");
  if (o.keep.empty()) fs::remove_all(folder);
  return 0;
}
