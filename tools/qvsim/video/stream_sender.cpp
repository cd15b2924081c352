// The endless multipart stream of one connection: a part header before every picture, the
// pictures of the cameras in the connection's set in turn, paced, with the injected faults.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/qvsim/video/stream_record.h"
#include "tools/qvsim/video/video_server.h"

namespace qvsim {

// Defined in video_server.cpp, where request handling uses them too.
bool SendText(int fd, const std::string& text);
std::string UnauthorizedReply();

namespace {

using Clock = std::chrono::steady_clock;

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE. On the first error or zero-byte send it returns false with the
// rest unsent.
bool SendBytes(int fd, const uint8_t* p, std::size_t n) {
  std::size_t sent = 0;
  while (sent < n) {
    const ssize_t k = send(fd, p + sent, n - sent, MSG_NOSIGNAL);
    if (k <= 0) return false;
    sent += static_cast<std::size_t>(k);
  }
  return true;
}

// Waits up to `ms` (0: only looks); false when the client closed or the wait failed.
bool ClientStillThere(int fd, int ms) {
  // POLLRDHUP reports a client that shut its write side, so a close is seen even when no data is
  // pending.
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  const int n = poll(&p, 1, ms);
  if (n == 0) return true;
  if (n < 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
  char buf[256];
  return recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0;  // stray bytes are ignored; 0 is the close
}

// The bad-part-header fault changes only the case of "Content-type". The longest text is 62 bytes,
// so 80 leaves room.
std::string PartHeader(uint32_t daemonId, bool broken = false) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "--myboundary\r\nContent-%s:image/jpeg\r\nDaemonId:0x%08x\r\n\r\n",
                broken ? "Type" : "type", daemonId);
  return buf;
}

// The last field is hundredths of a second: 987 ms into the current second gives 98.
qv::CaptureTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto cs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
  return {static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
          static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_hour), static_cast<uint8_t>(tm.tm_min),
          static_cast<uint8_t>(tm.tm_sec), static_cast<uint8_t>(cs)};
}

// Draws and encodes the pictures of one connection (or reuses pre-encoded ones).
class Feed {
 public:
  Feed(const VideoOptions& o) : o_(o) {
    // Mode 1 is always rebuilt with the general rule; modes 2 and 3 by the operating system.
    rule_ = o.osType == "LINUX" && o.tableMode != 1 ? TableRule::Linux : TableRule::General;
    // NTSC gives a = 0 under the LINUX rule and 1 under the general rule; PAL gives one more.
    const bool ntsc = o.standard == "NTSC";
    params_.a = rule_ == TableRule::Linux ? (ntsc ? 0 : 1) : (ntsc ? 1 : 2);
    // The default -1 picks b = 1 under the LINUX rule and 2 under the general rule; any other size
    // is only checked by RuleGeometry in Valid.
    params_.b = o.size >= 0 ? o.size : (rule_ == TableRule::Linux ? 1 : 2);
    params_.q = o.quality;
    // At most 8 characters are copied; a shorter key leaves the remaining bytes zero.
    for (std::size_t i = 0; i < 8 && i < o.streamKey.size(); ++i) key_[i] = static_cast<uint8_t>(o.streamKey[i]);
  }
  // Must succeed before Next, which encodes with the picture size and tables set here. Geometry is
  // checked before the tables, and the first failure's message is reported.
  bool Valid(std::string& error) {
    auto g = RuleGeometry(rule_, params_);
    auto t = RuleQuantTables(rule_, params_.q);
    if (!g) return error = g.error().message, false;
    if (!t) return error = t.error().message, false;
    picture_.width = g->width;
    picture_.height = g->height;
    tables_ = *t;
    return true;
  }
  // The wire record of the next picture of `camera` (1-6), `n` counting the connection's pictures.
  const std::vector<uint8_t>& Next(int camera, uint32_t n) {
    // A single timestamp is used for both the drawn picture and the frame header.
    const qv::CaptureTime time = Now();
    std::vector<uint8_t>& jpeg = JpegFor(camera, n, time);
    qv::FrameHeader h;
    h.deviceCode = static_cast<uint16_t>(o_.model);
    h.serverIndex = static_cast<uint16_t>(o_.serverId);
    h.camera = static_cast<uint16_t>(camera);
    h.time = time;
    // The input bits count up every 30 pictures, masked to the input count: with 4 inputs, n = 95
    // gives 3 & 15 = 3.
    h.inputs = static_cast<uint8_t>((n / 30) & ((1u << o_.inputs) - 1));
    // The camera's motion bit is set for pictures 0-9, 30-39 and so on, ten out of every thirty.
    h.motion = static_cast<uint8_t>((n / 10) % 3 == 0 ? 1u << (camera - 1) : 0);
    // record_ is rebuilt on every call, so the returned reference is valid only until the next
    // Next.
    record_ = BuildWireRecord(h, o_.tableMode, params_, key_, jpeg);
    if (!o_.dumpDir.empty()) Dump(camera, n, jpeg);
    return record_;
  }

 private:
  // A new picture is drawn and appended only when slot is not yet filled, so each camera's cache
  // never exceeds `cache` entries. Without a cache every call draws and encodes again into
  // scratch_.
  std::vector<uint8_t>& JpegFor(int camera, uint32_t n, const qv::CaptureTime& time) {
    auto& cached = cache_[camera - 1];
    const std::size_t slot = o_.cache > 0 ? n % static_cast<uint32_t>(o_.cache) : 0;
    if (o_.cache > 0 && slot < cached.size()) return cached[slot];
    DrawPicture(camera, time, n, picture_);
    std::vector<uint8_t> jpeg;
    if (auto ok = encoder_.Encode(picture_, tables_, jpeg); !ok) std::fprintf(stderr, "qvsim video: %s\n", ok.error().message.c_str());
    if (o_.cache > 0) return cached.emplace_back(std::move(jpeg));
    scratch_ = std::move(jpeg);
    return scratch_;
  }
  // Names look like cam2_000042.jpg. A file that cannot be opened gets nothing written, and the
  // stream carries on.
  void Dump(int camera, uint32_t n, const std::vector<uint8_t>& jpeg) {
    char name[64];
    std::snprintf(name, sizeof name, "cam%d_%06u.jpg", camera, n);
    std::ofstream(std::filesystem::path(o_.dumpDir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }

  // A reference: the options must outlive the Feed.
  const VideoOptions& o_;
  TableRule rule_;
  TableParams params_;
  std::array<uint8_t, 8> key_{};
  std::array<std::array<uint8_t, 64>, 2> tables_{};
  Picture picture_;
  PictureEncoder encoder_;
  std::vector<uint8_t> scratch_;
  // One cache per camera, indexed camera - 1.
  std::vector<std::vector<uint8_t>> cache_[6];
  std::vector<uint8_t> record_;
};

// Round robin through the set, starting after `last`: with cameras {1,3} and last = 3, cameras 4-6
// are skipped and 1 is returned. last = 0 starts at camera 1, and an empty set gives 0.
int NextCamera(uint32_t set, int last) {
  for (int k = 1; k <= 6; ++k) {
    const int c = (last + k - 1) % 6 + 1;
    if (set & (1u << (c - 1))) return c;
  }
  return 0;
}

}  // namespace

void VideoServer::StreamTo(int fd, const HttpRequest& r) {
  // Stream indexes count up from 0, so the fault goes to the first faultCount streams, or to every
  // stream when faultCount is 0.
  const int index = streamCount_++;
  const bool faulted = !o_.fault.empty() && (o_.faultCount == 0 || index < o_.faultCount);
  if (faulted && o_.fault == "unauthorized") {
    SendText(fd, UnauthorizedReply());
    return LogRequest(r, 401);
  }
  auto control = std::make_shared<StreamControl>();
  // Control requests to qvstctr.cgi name the stream by this id and must repeat the AppKey parsed
  // below as hex; a missing key is 0.
  control->daemonId = 0x1000u + static_cast<uint32_t>(index);
  control->appKey = static_cast<uint32_t>(std::strtoul(r.query.count("AppKey") ? r.query.at("AppKey").c_str() : "0", nullptr, 16));
  uint32_t set = 0;
  // Only digits from '1' to the camera count set bits, and repeated digits set the same bit.
  for (char c : r.query.count("CameraId") ? r.query.at("CameraId") : "")
    if (c >= '1' && c <= '0' + o_.cameras) set |= 1u << (c - '1');
  control->cameraSet = set;
  // Each unit adds 10 ms to the wait after every picture.
  control->pause = r.query.count("PauseTime") ? std::atoi(r.query.at("PauseTime").c_str()) : 0;
  // Each connection gets its own Feed, with its own encoder and cache.
  Feed feed(o_);
  std::string error;
  if (!feed.Valid(error)) {
    std::fprintf(stderr, "qvsim video: %s\n", error.c_str());
    return (void)ReplyAndLog(fd, r, 400, error + "\r\n");
  }
  LogRequest(r, 200);
  {
    std::lock_guard lock(streamsMutex_);
    // Registered only after validation, and erased when the loop ends, so control requests can
    // find the stream only while it runs.
    streams_[control->daemonId] = control;
  }
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\nConnection: close\r\n\r\n";
  // Every picture is followed by the next part header, so a boundary always comes before a
  // picture.
  bool alive = SendText(fd, head + PartHeader(control->daemonId));
  if (alive && o_.firstDelayMs > 0) alive = ClientStillThere(fd, o_.firstDelayMs);
  // With fps at 0 or below, pacing comes from the pause alone.
  const double interval = o_.fps > 0 ? 1000.0 / o_.fps : 0;
  auto due = Clock::now();
  int camera = 0;
  // n starts at 1 so that it matches faultAfter, which counts from 1.
  for (uint32_t n = 1; alive && !stopping_; ++n) {
    camera = NextCamera(control->cameraSet, camera);
    if (camera == 0) {  // empty set: wait for an Add
      alive = ClientStillThere(fd, 50);
      // Undoes the loop's increment, so n counts only pictures actually sent.
      --n;
      continue;
    }
    const std::vector<uint8_t>& record = feed.Next(camera, n);
    const bool faultNow = faulted && static_cast<int>(n) == o_.faultAfter;
    if (faultNow && (o_.fault == "close-mid-picture" || o_.fault == "stall")) {
      // Half a record, then the loop ends. With stall, the server first waits up to 60 s for the
      // client to leave.
      SendBytes(fd, record.data(), record.size() / 2);
      if (o_.fault == "stall") ClientStillThere(fd, 60000);
      break;
    }
    if (faultNow && o_.fault == "garbage") {
      // The garbage replaces the picture, but the part header follows and the stream goes on.
      const std::vector<uint8_t> junk(3000, 0x5A);
      alive = SendBytes(fd, junk.data(), junk.size());
    } else if (faultNow && o_.fault == "oversize") {
      std::vector<uint8_t> big = record;
      big[48] = 0x00, big[49] = 0x03, big[50] = 0x0D, big[51] = 0x40;  // 200,000 bytes claimed
      alive = SendBytes(fd, big.data(), big.size());
    } else {
      alive = SendBytes(fd, record.data(), record.size());
    }
    alive = alive && SendText(fd, PartHeader(control->daemonId, faultNow && o_.fault == "bad-part-header"));
    if (!o_.unpaced) {
      // At 15 fps each step is 66,666 µs; a PauseTime of 5 adds 50,000 µs. Waiting inside
      // ClientStillThere lets a client close end the wait early.
      due += std::chrono::microseconds(static_cast<long>(interval * 1000) + control->pause * 10000L);
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
      if (wait < -1000) due = Clock::now();  // fell far behind: do not rush to catch up
      alive = alive && ClientStillThere(fd, wait > 0 ? static_cast<int>(wait) : 0);
    } else if ((n & 63) == 0) {
      alive = alive && ClientStillThere(fd, 0);
    }
  }
  // Reached on every exit from the loop, so the registration is always removed.
  std::lock_guard lock(streamsMutex_);
  streams_.erase(control->daemonId);
}

}  // namespace qvsim
