// Ingest of one `qvsim video` stream over loopback: our stream thread and frame handler (each
// picture handed to a consumer that returns it at once) against `curl -o /dev/null` and
// `ffmpeg -f mjpeg -i URL -c copy -f null -` on the same stream, in the same run. Prints CPU time
// per picture and pictures per second, unpaced (as fast as the client reads) and paced (one
// picture per wake-up, as cameras send), and the ratios against the goals (at most 2 x curl's
// CPU per picture, at most 0.25 x ffmpeg's).
//
//   build/release/bin/bench_net_ingest [--seconds 3] [--fps 30] [--size 2] [--rounds 3]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "mirado/net/live_session.h"
#include "mirado/net/stream_parser.h"

// Declared here so that both posix_spawn calls can pass this process's environment on to qvsim,
// curl and ffmpeg; posix_spawnp also needs PATH from it to find curl and ffmpeg.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Raw figures of one run. The derived rates return 0 when nothing was counted, so a failed run
// prints zeros instead of dividing by zero. For example, 300 pictures in 0.06 s of CPU over 3 s of
// wall time give 200 us per picture and 100 pictures per second.
struct Measure {
  double pictures = 0;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  double PerPictureUs() const { return pictures > 0 ? cpuSeconds * 1e6 / pictures : 0; }
  double PerSecond() const { return wallSeconds > 0 ? pictures / wallSeconds : 0; }
};

// CPU time of every thread of this process. That includes the session's stream thread and the main
// thread, which mostly sleeps during a measurement.
double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs a program to its end; its CPU time (user + system), wall time and standard output.
Measure RunChild(std::vector<std::string> argv, std::string* output) {
  // The child's standard output goes into the pipe and its standard error to /dev/null. If the
  // pipe or the spawn fails, an all-zero Measure comes back.
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return {};
  // The parent closes its copy of the write end so that read sees end of file once the child
  // exits; otherwise the loop below would never end.
  close(fds[1]);
  char buf[4096];
  // With a null `output` the child's output is still drained, just discarded, so the child never
  // blocks on a full pipe.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    if (output) output->append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  // wait4 both reaps the child and returns the resource usage of that child alone, which gives the
  // CPU figure below.
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Seconds and microseconds are summed separately. A microsecond sum above one million is still
  // correct after scaling.
  m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  posix_spawn_file_actions_destroy(&actions);
  return m;
}

// A camera window that only counts. It keeps nothing of the block it is handed. The counters are
// atomic because the stream thread writes them while the main thread reads them.
class Sink final : public qv::net::CameraWindow {
 public:
  void DeliverPicture(qv::net::PoolBlock, std::size_t length) override {
    // The part header size is added per picture so that bytesPerPicture approximates the bytes on
    // the wire for each picture. That figure is what converts curl's downloaded byte count into
    // pictures.
    bytes += length + qv::net::kPartHeaderSize;
    ++pictures;
  }
  std::atomic<uint64_t> pictures{0};
  std::atomic<uint64_t> bytes{0};
};

class NoEvents final : public qv::net::SessionEvents {
  void PostCameraState(int, int) override {}
  void PostScheduleCheck() override {}
};

struct Ours {
  Measure m;
  double bytesPerPicture = 0;
};

// Starts a session against the simulator on `port`. The factory creates one Sink and keeps a
// pointer to it for reading the counters. If Start fails, all figures are zero.
Ours RunOurs(int port, double seconds) {
  qv::net::BlockPool pool;
  qv::net::LoggingNetUi ui;
  NoEvents events;
  qv::net::CLiveSession session(pool, ui, events);
  Sink* sink = nullptr;
  qv::net::SessionParams params;
  params.serverAddress = "127.0.0.1:" + std::to_string(port);
  if (!session.Start(params, [&](int) {
        auto s = std::make_unique<Sink>();
        sink = s.get();
        return s;
      }))
    return {};
  session.SetCameraOn(0, true);
  while (sink->pictures < 10) std::this_thread::sleep_for(1ms);  // connected and flowing
  const uint64_t p0 = sink->pictures, b0 = sink->bytes;
  const double cpu0 = ProcessCpu();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  Ours o;
  // Every figure is a difference across the sleep, so the pictures taken while waiting above are
  // excluded.
  o.m.pictures = static_cast<double>(sink->pictures - p0);
  o.m.cpuSeconds = ProcessCpu() - cpu0;
  o.m.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The division uses at least 1 so that a window with no pictures gives 0 bytes per picture.
  o.bytesPerPicture = static_cast<double>(sink->bytes - b0) / std::max(1.0, o.m.pictures);
  // The session stops only after the figures are taken, so teardown is not counted.
  session.Stop();
  return o;
}

struct Simulator {
  pid_t pid = -1;
  int port = 0;
  Simulator(const std::string& qvsim, std::vector<std::string> options) {
    // The port is derived from the pid, in 20000-39999, so every Simulator of one run uses the
    // same port. Reuse works because each simulator is terminated and reaped before the next one
    // starts.
    port = 20000 + static_cast<int>(getpid() % 20000);
    std::vector<std::string> argv = {qvsim, "video", "--port", std::to_string(port), "--cameras", "1",
                                     "--table-mode", "0", "--cache", "16"};
    argv.insert(argv.end(), options.begin(), options.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The half-second pause gives qvsim time to start listening before any client connects.
    std::this_thread::sleep_for(500ms);
  }
  // SIGTERM, then waitpid, so the port is free and no zombie is left when the next simulator
  // starts.
  ~Simulator() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  // The address curl and ffmpeg fetch. Our session is given only host and port through
  // serverAddress.
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(port) +
           "/cgi-bin/qvstream.cgi?ServerId=0&AppKey=0x00000029&CameraId=1&PauseTime=0&QvCgiVer=0x0001";
  }
};

void Row(const char* what, const Measure& m) {
  std::printf("  %-8s %8.0f pictures  %9.1f pictures/s  %8.1f us CPU/picture\n", what, m.pictures, m.PerSecond(),
              m.PerPictureUs());
}

// For an even count this takes the upper of the two middle values: {1, 2, 3, 4} gives 3. An empty
// vector gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The figures of one case over all rounds.
struct CaseResults {
  // One entry per round in each vector. The curl, ffmpeg and ratio vectors are filled only when
  // peers run.
  std::vector<double> oursUs, curlUs, ffmpegUs, oursRate, curlRate, ffmpegRate, vsCurl, vsFfmpeg;
};

// One round of a case: ours, then curl, then ffmpeg, each on a fresh simulator. Without
// `peers` only ours runs (for profiling the session alone).
void RunRound(const std::string& qvsim, const std::vector<std::string>& options, double seconds, bool peers,
              CaseResults& r) {
  // Each program gets its own simulator in its own scope, so the earlier one has been terminated
  // before the next program starts on the same port.
  Ours ours;
  {
    Simulator sim(qvsim, options);
    ours = RunOurs(sim.port, seconds);
  }
  Row("ours", ours.m);
  r.oursUs.push_back(ours.m.PerPictureUs());
  r.oursRate.push_back(ours.m.PerSecond());
  if (!peers) return;
  Measure curl;
  {
    Simulator sim(qvsim, options);
    std::string out;
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.1f", seconds);
    // curl is cut off after `seconds` and prints the bytes it downloaded. Its wall time is
    // therefore about the limit, and its CPU time comes from rusage.
    curl = RunChild({"curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", "--max-time", limit, sim.Url()}, &out);
    // Pictures are estimated from bytes. For example, 60,000,000 bytes at 200,000 bytes per
    // picture of ours gives 300 pictures.
    curl.pictures = std::atof(out.c_str()) / std::max(1.0, ours.bytesPerPicture);
  }
  Measure ffmpeg;
  {
    Simulator sim(qvsim, options);
    // ffmpeg is asked for as many pictures as ours received, at least 50, so it runs about as
    // long. Its picture count is that request, not a measured value.
    const int frames = static_cast<int>(std::max(50.0, ours.m.pictures));
    ffmpeg = RunChild({"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-f", "mjpeg", "-i", sim.Url(),
                       "-c", "copy", "-frames:v", std::to_string(frames), "-f", "null", "-"},
                      nullptr);
    ffmpeg.pictures = frames;
  }
  Row("curl", curl);
  Row("ffmpeg", ffmpeg);
  r.curlUs.push_back(curl.PerPictureUs());
  r.ffmpegUs.push_back(ffmpeg.PerPictureUs());
  r.curlRate.push_back(curl.PerSecond());
  r.ffmpegRate.push_back(ffmpeg.PerSecond());
  // The ratios are taken within one round, so all three programs share that round's machine load.
  // The 1e-9 floor keeps a zero peer figure from dividing by zero.
  r.vsCurl.push_back(ours.m.PerPictureUs() / std::max(1e-9, curl.PerPictureUs()));
  r.vsFfmpeg.push_back(ours.m.PerPictureUs() / std::max(1e-9, ffmpeg.PerPictureUs()));
  std::printf("  CPU per picture: ours / curl = %.2f, ours / ffmpeg = %.2f\n", r.vsCurl.back(), r.vsFfmpeg.back());
}

// A case pairs the simulator options that set the stream's pacing with the results gathered over
// all rounds.
struct Case {
  const char* name;
  std::vector<std::string> options;
  CaseResults results;
};

void Summary(const Case& c, bool peers) {
  const CaseResults& r = c.results;
  std::printf("%s, median of %zu rounds: ours %.1f us CPU/picture, %.1f pictures/s\n", c.name, r.oursUs.size(),
              Median(r.oursUs), Median(r.oursRate));
  if (!peers) return;
  std::printf("  curl %.1f us CPU/picture, %.1f pictures/s; ffmpeg %.1f us CPU/picture, %.1f pictures/s\n",
              Median(r.curlUs), Median(r.curlRate), Median(r.ffmpegUs), Median(r.ffmpegRate));
  // The ratio of each round (peers measured next to ours), then their median.
  const double vsCurl = Median(r.vsCurl), vsFfmpeg = Median(r.vsFfmpeg);
  std::printf("  CPU per picture: ours / curl = %.2f (goal <= 2.00) %s, ours / ffmpeg = %.2f (goal <= 0.25) %s\n",
              vsCurl, vsCurl <= 2 ? "met" : "MISSED", vsFfmpeg, vsFfmpeg <= 0.25 ? "met" : "MISSED");
  // This is a ratio of the medians, unlike the CPU ratios above, which are medians of per-round
  // ratios.
  std::printf("  pictures per second: ours / curl = %.2f, ours / ffmpeg = %.2f\n",
              Median(r.oursRate) / std::max(1e-9, Median(r.curlRate)),
              Median(r.oursRate) / std::max(1e-9, Median(r.ffmpegRate)));
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  int fps = 30;
  int size = 2;
  int rounds = 3;
  bool peers = true;
  bool paced = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("usage: bench_net_ingest [--seconds S] [--fps F] [--size B] [--rounds N] [--ours-only] [--unpaced-only]\n"
                  "Ingest of one qvsim video stream by the stream session against curl and ffmpeg (same run);\n"
                  "prints CPU per picture and pictures per second, unpaced and paced, with their ratios.\n"
                  "The cases alternate for N rounds (default 3) and the summary gives medians, so that other\n"
                  "work on the machine weighs on every program alike. --ours-only skips curl and ffmpeg (for\n"
                  "profiling the session alone); --unpaced-only skips the paced case.\n");
      return 0;
    }
    if (a == "--ours-only") {
      peers = false;
      continue;
    }
    if (a == "--unpaced-only") {
      paced = false;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "bench_net_ingest: %s needs a value; see --help\n", a.c_str());
      return 2;
    }
    if (a == "--seconds") seconds = std::atof(argv[++i]);
    else if (a == "--fps") fps = std::atoi(argv[++i]);
    else if (a == "--size") size = std::atoi(argv[++i]);
    else if (a == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "bench_net_ingest: unknown option %s; see --help\n", a.c_str());
      return 2;
    }
  }
  // Only errors are logged, so session messages do not mix into the tables.
  qv::SetLogLevel(qv::LogLevel::Error);
  // qvsim is expected in the same folder as this program.
  const std::string qvsim = (std::filesystem::path(argv[0]).parent_path() / "qvsim").string();
  std::vector<Case> cases;
  // The unpaced case always runs. The paced case sends at `fps` and is dropped by --unpaced-only.
  cases.push_back({"unpaced", {"--unpaced", "--size", std::to_string(size)}, {}});
  if (paced) cases.push_back({"paced", {"--fps", std::to_string(fps), "--size", std::to_string(size)}, {}});
  // Rounds alternate the cases instead of running each case's rounds back to back, so changing
  // load weighs on both cases alike.
  for (int round = 1; round <= rounds; ++round) {
    for (auto& c : cases) {
      std::string opts;
      for (auto& o : c.options) opts += o + " ";
      std::printf("round %d/%d: %s (%s)\n", round, rounds, c.name, opts.c_str());
      // Flushing shows the round line at once even when standard output is a file or a pipe.
      std::fflush(stdout);
      RunRound(qvsim, c.options, seconds, peers, c.results);
    }
  }
  std::printf("\n");
  for (const auto& c : cases) Summary(c, peers);
  return 0;
}
