/*
 * Runs the picture probe: it checks the address, starts a live session whose factory makes one
 * ProbeWindow per camera, describes the server, then switches the wanted cameras on and waits for
 * pictures. Pictures reach ProbeWindow::DeliverPicture and go from there to Collector::Take, which
 * prints a line and may save the file, and, with --record, to ProbeRecorder::Deliver. The
 * Collector's ready flag is set only after the description is printed and the recorder has
 * started, so pictures that come sooner are dropped. At the end the exit code is chosen in a fixed
 * order: a failed write first, then too few pictures, then a recording that wrote nothing.
 */
#include "mirado/probe/probe.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

#include "common/frame_record.h"
#include "common/log.h"
#include "mirado/net/host_spec.h"
#include "mirado/net/live_session.h"
#include "mirado/probe/probe_record.h"

namespace qv::probe {
namespace {

using net::CLiveSession;
using nlohmann::json;

// The width comes from `digits`, and larger values still print in full: Hex(0x1a, 4) gives
// "0x001a". The 16-byte buffer holds the widest case, 8 digits plus "0x" and the terminator.
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*x", digits, v);
  return buf;
}

// Messages go to the error stream; dialogs are not answered (the login belongs in the address).
class ProbeUi final : public net::NetUi {
 public:
  // The mutex keeps lines from different threads whole.
  explicit ProbeUi(std::FILE* err) : err_(err) {}
  void ShowMessage(std::string_view text) override {
    std::lock_guard lock(mutex_);
    std::fprintf(err_, "mirado-probe: %.*s\n", static_cast<int>(text.size()), text.data());
  }
  // Returning no answer means no login is given here; the message tells the user where to put one
  // instead.
  std::optional<net::LoginAnswer> AskLogin(std::string_view, std::string_view) override {
    ShowMessage("the server asks for a login: give it as user:password@host");
    return std::nullopt;
  }
  std::optional<net::StreamKeyAnswer> AskStreamKey(std::string_view) override {
    ShowMessage("the pictures need a stream key: give it with --key");
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::FILE* err_;
};

// Camera state and schedule events are dropped, since the probe shows no windows.
class NoEvents final : public net::SessionEvents {
 public:
  void PostCameraState(int, int) override {}
  void PostScheduleCheck() override {}
};

// Collects the pictures of every camera window: one report line each, the file written.
class Collector {
 public:
  // `o_` is kept by reference, so the options must outlive the Collector; RunProbe passes its own
  // copy with `frames` possibly raised.
  Collector(const ProbeOptions& o, std::FILE* out) : o_(o), out_(out) {}
  void Take(const uint8_t* record, std::size_t length, uint32_t daemonId);
  bool WaitFor(int count, int timeoutMs);
  // Pictures count once the report has begun (and the recorder, if any, is ready); the ones that
  // come sooner are let go.
  std::atomic<bool> ready{false};
  json pictures = json::array();
  bool writeFailed = false;

 private:
  const ProbeOptions& o_;
  std::FILE* out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Pictures beyond `o_.frames` are ignored. `count_` numbers both the report line and the file
// across all cameras: the third picture overall, from camera 2, is saved as "cam2-0003.jpg".
void Collector::Take(const uint8_t* record, std::size_t length, uint32_t daemonId) {
  std::lock_guard lock(mutex_);
  if (count_ >= o_.frames) return;
  ++count_;
  const FrameHeaderView h(record);
  const CaptureTime t = h.Capture();
  char time[40];
  std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d.%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.hundredths);
  std::string file;
  if (!o_.outDir.empty()) {
    char name[40];
    std::snprintf(name, sizeof name, "cam%d-%04d.jpg", h.Camera(), count_);
    file = (std::filesystem::path(o_.outDir) / name).string();
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(record), static_cast<std::streamsize>(length));
    // This is or-ed in, so one failed picture marks the whole run failed, even if later writes
    // succeed.
    writeFailed |= !f.good();
  }
  json p = {{"camera", h.Camera()}, {"time", time}, {"length", length}, {"daemonId", Hex(daemonId, 8)},
            {"inputs", Hex(h.Inputs(), 2)}, {"motion", Hex(h.Motion(), 2)}};
  if (!file.empty()) p["file"] = file;
  if (!o_.json)
    std::fprintf(out_, "picture %d  camera %d  %s  length %zu  DaemonId %s  inputs %s  motion %s%s%s\n", count_,
                 h.Camera(), time, length, Hex(daemonId, 8).c_str(), Hex(h.Inputs(), 2).c_str(),
                 Hex(h.Motion(), 2).c_str(), file.empty() ? "" : "  -> ", file.c_str());
  pictures.push_back(std::move(p));
  // Wakes WaitFor, which checks whether the count has moved.
  changed_.notify_all();
}

// Waits until `count` pictures are in; false when none came for `timeoutMs`.
bool Collector::WaitFor(int count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  // The timeout applies to each wait for the next picture, not to the whole run: with timeoutMs
  // 10000, ten pictures one second apart succeed although they take ten seconds in all.
  while (count_ < count) {
    const int before = count_;
    if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return count_ != before; })) return false;
  }
  return true;
}

// A window of a camera the probe asked for wants pictures from the start: the stream thread's
// first pass already finds it, so its first stream request carries the first AppKey of the
// generator, as the control's does (a pass that finds no camera draws a key and waits).
class ProbeWindow final : public net::CameraWindow {
 public:
  // `r_` is null without --record. `wanted_` is fixed when the window is made, from the --cameras
  // list.
  ProbeWindow(Collector& c, const CLiveSession& s, ProbeRecorder* r, int index, bool wanted)
      : c_(c), s_(s), r_(r), index_(index), wanted_(wanted) {}
  ~ProbeWindow() override {
    // Gives the camera back to the recorder when the session destroys its windows.
    if (r_) r_->ReleaseCamera(index_);
  }
  void DeliverPicture(net::PoolBlock frame, std::size_t length) override {
    // This acquire load pairs with the release store in RunProbe, so a picture that passes this
    // check sees the recorder already started.
    if (!c_.ready.load(std::memory_order_acquire)) return;
    // The DaemonId is read from the session at delivery time, not taken from the record itself.
    c_.Take(frame.data(), length, s_.daemonId());
    if (r_) r_->Deliver(index_, std::move(frame), length);
  }
  bool NeedsPicturesWhileOff() const override { return wanted_; }

 private:
  Collector& c_;
  const CLiveSession& s_;
  ProbeRecorder* r_;
  int index_;
  bool wanted_;
};

// Bit i of each rights mask stands for camera i. With view 0b101, ptz 0b001 and the other masks 0,
// camera 0 gives "view ptz" and camera 1 gives "none".
std::string RightsText(const net::CameraRights& r, int i) {
  std::string t;
  const uint32_t bit = 1u << i;
  for (auto [mask, name] : {std::pair{r.view, "view"}, {r.ptz, "ptz"}, {r.relay, "relay"}, {r.fourth, "fourth"}})
    if (mask & bit) t += (t.empty() ? "" : " ") + std::string(name);
  return t.empty() ? "none" : t;
}

// Makes one QueryCameraName request per camera, in order, with the session's login; any messages
// go through `ui`. Cameras are numbered from 1 in the report.
json Describe(const CLiveSession& s, const ProbeOptions& o, ProbeUi& ui) {
  const net::ServerInfo& i = s.info();
  json cams = json::array();
  for (int c = 0; c < i.cameraCount; ++c)
    cams.push_back({{"number", c + 1},
                    {"name", net::QueryCameraName(o.address, s.login(), o.serverId, c, i.kernelVersion, ui)},
                    {"rights", RightsText(i.rights, c)}});
  return {{"address", o.address},       {"model", Hex(i.model, 4)},         {"kernelVersion", Hex(i.kernelVersion, 4)},
          {"osType", i.osType},          {"cameras", i.cameraCount},         {"inputs", i.inputCount},
          {"outputs", i.outputCount},    {"videoStandard", i.videoStandard}, {"serialNumber", i.serialNumber},
          {"serverId", i.serverId},      {"timeZone", i.timeZone},           {"serverName", i.serverName},
          {"user", s.login().user},      {"root", i.rootLogin},              {"cameraList", cams}};
}

// Keys print in a fixed order. String values print bare, and numbers and booleans print through
// dump().
void PrintDescription(const json& d, std::FILE* out) {
  std::fprintf(out, "server %s\n", d["address"].get<std::string>().c_str());
  for (const char* key : {"model", "kernelVersion", "osType", "cameras", "inputs", "outputs", "videoStandard",
                          "serialNumber", "serverId", "timeZone", "serverName", "user", "root"})
    std::fprintf(out, "  %-14s %s\n", key, d[key].is_string() ? d[key].get<std::string>().c_str() : d[key].dump().c_str());
  for (const auto& c : d["cameraList"])
    std::fprintf(out, "  camera %d       \"%s\"  rights: %s\n", c["number"].get<int>(),
                 c["name"].get<std::string>().c_str(), c["rights"].get<std::string>().c_str());
}

// Covers the ReadFrame failure codes plus -1. Any other value, 0 included, reads as "no picture
// arrived".
const char* StreamErrorText(int code) {
  switch (code) {
    case -1: return "the stream connection could not be opened";
    case -2: return "the connection failed or broke while receiving";
    case -3: return "stream framing not recognised";
    case -10: return "the server answered \"Unauthorized\"";
    case -11: return "the server answered without a picture stream";
    default: return "no picture arrived";
  }
}

}  // namespace

int RunProbe(const ProbeOptions& o, std::FILE* out, std::FILE* err) {
  // From here on, every log line of the session goes to the error stream with its component name.
  SetLogSink([err](LogLevel, std::string_view component, std::string_view text) {
    std::fprintf(err, "mirado-probe: %.*s: %.*s\n", static_cast<int>(component.size()), component.data(),
                 static_cast<int>(text.size()), text.data());
  });
  // A command line that names no server is refused before anything is made.
  if (auto address = net::CheckHostSpec(o.address); !address) {
    std::fprintf(err, "mirado-probe: %s; write the server as [user[:password]@]host[:port]\n",
                 address.error().message.c_str());
    return kExitUsage;
  }
  // A folder that cannot be created ends the run before any connection is made.
  if (!o.outDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.outDir, ec);
    if (ec) return std::fprintf(err, "mirado-probe: cannot create %s: %s\n", o.outDir.c_str(), ec.message().c_str()), kExitOutput;
  }
  ProbeUi ui(err);
  NoEvents events;
  net::BlockPool pool;
  CLiveSession session(pool, ui, events);
  ProbeOptions collect = o;
  // Raises the limit so Take's cap never stops a timed recording; the clock ends that run instead.
  if (o.record && o.seconds > 0) collect.frames = 1 << 30;  // the time ends the run
  Collector collector(collect, out);
  // With --json the recorder's report goes to the error stream, so the JSON object is the only
  // thing on `out`.
  ProbeRecorder recorder(o.json ? err : out, err);  // JSON keeps standard output to itself
  net::SessionParams params;
  params.serverIndex = o.serverId;
  params.serverAddress = o.address;
  params.wantedPause = o.pause;
  // Only the first 8 characters of the key are copied; the remaining bytes keep whatever the
  // params were built with.
  for (std::size_t i = 0; i < 8 && i < o.streamKey.size(); ++i) params.storedLogin.streamKey[i] = static_cast<uint8_t>(o.streamKey[i]);
  params.retryDelayMs = 1000;
  auto wanted = [&](int i) {
    return o.cameras.empty() || std::find(o.cameras.begin(), o.cameras.end(), i + 1) != o.cameras.end();
  };
  // The factory gets 0-based camera indices, while wanted() compares them against the 1-based
  // --cameras numbers.
  auto started = session.Start(params, [&](int i) {
    return std::make_unique<ProbeWindow>(collector, session, o.record ? &recorder : nullptr, i, wanted(i));
  });
  if (!started) {
    std::fprintf(err, "mirado-probe: the server queries failed: %s\n", started.error().message.c_str());
    return kExitServer;
  }
  json report = {{"server", Describe(session, o, ui)}};
  if (!o.json) PrintDescription(report["server"], out);
  if (o.record) {
    std::array<std::string, 6> names;
    for (const auto& c : report["server"]["cameraList"])
      names[static_cast<std::size_t>(c["number"].get<int>() - 1) % 6] = c["name"].get<std::string>();
    if (auto ready = recorder.Start(session, o.serverId, names); !ready) {
      // The session is already running here, so it is stopped before returning.
      session.Stop();
      std::fprintf(err, "mirado-probe: cannot record: %s\n", ready.error().message.c_str());
      return kExitRecord;
    }
  }
  // Pictures count only from here on; the release pairs with the acquire in DeliverPicture.
  collector.ready.store(true, std::memory_order_release);
  for (int c = 0; c < session.cameraCount(); ++c)
    if (wanted(c)) session.SetCameraOn(c, true);
  bool complete = true;
  if (o.record && o.seconds > 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
    while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } else {
    // Asking for 0 frames succeeds at once without waiting.
    complete = o.frames == 0 || collector.WaitFor(o.frames, o.timeoutMs);
  }
  // Read before Stop, so the code is the one the stream thread left while pictures were awaited.
  const int streamError = session.lastStreamError();
  session.Stop();
  // A timed recording counts as complete when at least one picture came.
  if (o.record && o.seconds > 0) complete = !collector.pictures.empty();
  const bool recorded = !o.record || recorder.Finish();
  report["pictures"] = collector.pictures;
  if (o.json) std::fprintf(out, "%s\n", report.dump(2).c_str());
  // The JSON report has already been printed, yet a failed write still decides the exit code ahead
  // of the other checks.
  if (collector.writeFailed) return std::fprintf(err, "mirado-probe: cannot write the pictures to %s\n", o.outDir.c_str()), kExitOutput;
  if (!complete) {
    std::fprintf(err, "mirado-probe: %zu of %d pictures: %s (%d)\n", collector.pictures.size(), o.frames,
                 StreamErrorText(streamError), streamError);
    return kExitStream;
  }
  if (!recorded) return std::fprintf(err, "mirado-probe: no picture was recorded\n"), kExitRecord;
  return kExitOk;
}

}  // namespace qv::probe
