/*
 * Runs one control without a browser. RunHeadless makes the control and starts a PictureSink
 * thread that takes and acknowledges each picture the control posts. It then polls the control's
 * state until the session leaves its starting phase, switches on and records the cameras asked
 * for, and prints a progress line every progressSeconds until the time is up or stop is set. Every
 * return after the PictureSink is made calls Destroy first, because the sink's thread ends only
 * when the control's event queue closes, and its destructor joins that thread.
 */
#include "mirado/host/headless.h"
#include "mirado/host/service_notify.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/platform/ui_sink.h"
#include "mirado/control/control.h"

namespace qv::host {
namespace {

using Clock = std::chrono::steady_clock;

// Takes every picture at once and acknowledges it: the camera windows never wait for a screen.
class PictureSink {
 public:
  // The thread starts in the constructor, so it relies on control_ and counts_ being declared, and
  // thus initialised, before thread_.
  explicit PictureSink(control::OvalinkControl& control) : control_(control), thread_([this] { Run(); }) {}
  ~PictureSink() {
    if (thread_.joinable()) thread_.join();  // ends when the control's queue is closed
  }
  // Takes cameras 1-6 without a range check; the callers pass only those.
  uint64_t count(int camera) const { return counts_[static_cast<std::size_t>(camera - 1)]; }

 private:
  void Run() {
    control::FacePicture picture;
    control::PictureInfo info;
    // Pop blocks until an event comes and yields nothing once the queue is closed, which ends the
    // loop; events other than pictures and tones, such as state changes, are dropped.
    while (auto event = control_.Events().Pop()) {
      if (const auto* p = std::get_if<control::PictureReady>(&*event)) {
        if (p->camera < 1 || p->camera > 6) continue;
        if (control_.TakePicture(p->camera, picture, info)) {
          // The picture's buffer is released at once and PictureShown follows, so the control may
          // hand out this camera's next picture without waiting for a screen.
          picture.Release();
          ++counts_[static_cast<std::size_t>(p->camera - 1)];
          control_.PictureShown(p->camera);
        }
      } else if (const auto* t = std::get_if<control::Tone>(&*event)) {
        std::printf("mirado-host: alarm tone %d Hz for %d ms\n", t->frequencyHz, t->durationMs);
      }
    }
  }

  control::OvalinkControl& control_;
  // Atomic because the main thread reads these counts for the progress line while this thread
  // increments them.
  std::array<std::atomic<uint64_t>, 6> counts_{};
  std::thread thread_;
};

// Waits until the session runs, failed, `deadline` or `stop`; the phase it reached. A recorder
// may start before its server: it keeps waiting, saying so now and then.
control::SessionPhase WaitForSession(const control::OvalinkControl& control, const std::atomic<bool>& stop,
                                     Clock::time_point deadline) {
  // The first note comes after 10 s; adding to nextNote rather than to now keeps one note per 10 s
  // however long a poll takes.
  auto nextNote = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto phase = control.State().phase;
    // Returns on the first phase other than Starting, so Failed and Stopped come back as well as
    // Running; when stop or the deadline comes first, Starting comes back.
    if (phase != control::SessionPhase::Starting || stop || Clock::now() >= deadline) return phase;
    if (Clock::now() >= nextNote) {
      std::printf("mirado-host: still connecting to the video server...\n");
      std::fflush(stdout);
      nextNote += std::chrono::seconds(10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void StartRecording(control::OvalinkControl& control, const std::vector<int>& cameras) {
  // One snapshot serves every camera, so the on and recording flags are those from before any call
  // made here.
  const auto state = control.State();
  for (int camera : cameras) {
    const control::CameraViewState* view = nullptr;
    for (const auto& c : state.cameras)
      if (c.camera == camera) view = &c;
    if (!view) {
      std::printf("mirado-host: camera %d is not a camera of this server: not recorded\n", camera);
      continue;
    }
    if (!view->on) {
      // The arguments are the camera and 1; any result other than 1 is reported, and recording is
      // still tried.
      const int on = control.CallMethod("JS_CamOnOff", {camera, 1});
      if (on != 1) std::printf("mirado-host: camera %d could not be switched on (result %d)\n", camera, on);
    }
    if (!view->recording) {
      // The result is printed as it is and not checked.
      const int result = control.CallMethod("JS_Record", {camera});
      std::printf("mirado-host: recording camera %d (result %d)\n", camera, result);
    }
  }
  std::fflush(stdout);
}

}  // namespace

// Cameras with no pictures are left out, e.g. counts {0,0,12,0,0,0} with pane "cam3" reading "!No
// Disk Space" give "mirado-host: pictures cam3=12 pool=N nospace=3".
std::string ProgressLine(const std::array<uint64_t, 6>& pictures, const control::MainFrameState& state) {
  std::string line = "mirado-host: pictures";
  for (int c = 1; c <= 6; ++c)
    if (pictures[c - 1]) line += " cam" + std::to_string(c) + "=" + std::to_string(pictures[c - 1]);
  line += " pool=" + std::to_string(state.freeFrameBuffers);
  std::string saving, full;
  // A comma goes only between entries, so a list of one camera reads "2", not ",2".
  auto add = [](std::string& list, const std::string& camera) { list += (list.empty() ? "" : ",") + camera; };
  for (const auto& pane : state.panes) {
    // The camera number is the pane name after "cam", as written by substr(3).
    if (!pane.name.starts_with("cam")) continue;
    if (pane.text.starts_with("<Saving")) add(saving, pane.name.substr(3));
    if (pane.text.starts_with("!No Disk Space")) add(full, pane.name.substr(3));
  }
  if (!saving.empty()) line += " saving=" + saving;
  if (!full.empty()) line += " nospace=" + full;
  return line;
}

bool SplitParam(const std::string& text, std::pair<std::string, std::string>& out) {
  const auto eq = text.find('=');
  // Only the first '=' splits: "a=b=c" gives ("a","b=c"), "a=" gives ("a",""), "=x" is refused.
  if (eq == std::string::npos || eq == 0) return false;
  out = {text.substr(0, eq), text.substr(eq + 1)};
  return true;
}

std::vector<std::pair<std::string, std::string>> ParamsFromEnvironment(const char* const* environment) {
  constexpr std::string_view kPrefix = "MIRADO_PARAM_";
  std::vector<std::pair<std::string, std::string>> out;
  // A null environment gives an empty list.
  for (auto* e = environment; e && *e; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with(kPrefix)) continue;
    std::pair<std::string, std::string> param;
    // "MIRADO_PARAM_ServerURL=host:80" gives ("ServerURL","host:80"); "MIRADO_PARAM_=x" has an
    // empty name and is skipped.
    if (SplitParam(std::string(entry.substr(kPrefix.size())), param)) out.push_back(std::move(param));
  }
  return out;
}

int RunHeadless(const HeadlessOptions& o, const std::atomic<bool>& stop) {
  platform::HeadlessUiSink ui;
  auto control = control::OvalinkControl::Create(o.pageUrl, o.params, ui);
  if (!control) {
    std::fprintf(stderr,
                 "mirado-host: no server address: give the video server with --param ServerURL=HOST[:PORT]\n");
    return 2;
  }
  PictureSink pictures(*control);
  const auto start = Clock::now();
  // seconds of 0 or less means no deadline: only stop ends the run.
  const auto end = o.seconds > 0 ? start + std::chrono::seconds(o.seconds) : Clock::time_point::max();
  const auto phase = WaitForSession(*control, stop, end);
  // Still Starting here means stop or the deadline came before the server answered.
  if (phase == control::SessionPhase::Starting) {  // stopped before the server answered
    std::printf("mirado-host: stopped before the session started\n");
    control->Destroy();
    return 0;
  }
  if (phase != control::SessionPhase::Running) {
    std::fprintf(stderr, "mirado-host: the session did not start (see the messages above); check the server "
                         "address and the login\n");
    control->Destroy();
    return 1;
  }
  std::printf("mirado-host: connected to %s\n", control->State().serverName.c_str());
  if (!o.record.empty()) StartRecording(*control, o.record);
  NotifyServiceManager("READY=1\nSTATUS=connected to " + control->State().serverName);
  // The first progress line comes progressSeconds after connecting; adding to nextReport keeps the
  // lines on a fixed cadence.
  auto nextReport = Clock::now() + std::chrono::seconds(o.progressSeconds);
  while (!stop && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Clock::now() < nextReport) continue;
    nextReport += std::chrono::seconds(o.progressSeconds);
    std::array<uint64_t, 6> counts{};
    // Each camera's count is read separately while the sink thread keeps counting, so the line is
    // not one single instant.
    for (int c = 1; c <= 6; ++c) counts[c - 1] = pictures.count(c);
    std::printf("%s\n", ProgressLine(counts, control->State()).c_str());
    std::fflush(stdout);
  }
  std::printf("mirado-host: stopping\n");
  NotifyServiceManager("STOPPING=1");
  control->Destroy();  // the stop sequence; closes the queue, which ends the picture thread
  std::fflush(stdout);
  return 0;
}

}  // namespace qv::host
