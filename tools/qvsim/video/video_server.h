// The simulated video server: a loopback HTTP/1.1 server that answers the live-view control's
// stream, stream-control, information, PTZ, relay and camera-setting requests, with Basic
// authorisation for a root and an ordinary user, injected faults and a request log.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/qvsim/video/pages.h"
#include "tools/qvsim/video/video_options.h"

namespace qvsim {

// One parsed request.
struct HttpRequest {
  std::string method;
  std::string target;                       // path and query as received
  std::string path;                         // without the query
  std::map<std::string, std::string> query; // decoded values
  std::string user;                         // from the Authorization line; empty when none
  std::string password;
  bool hasLogin = false;
};

// A live stream connection: its id, key and what the control may change.
struct StreamControl {
  uint32_t daemonId = 0;
  uint32_t appKey = 0;
  std::atomic<uint32_t> cameraSet{0};
  std::atomic<int> pause{0};  // tens of ms after each picture
};

class VideoServer {
 public:
  explicit VideoServer(VideoOptions options);
  ~VideoServer();
  // Binds and listens; the port taken (options.port 0 takes a free one). Error text on failure.
  bool Listen(std::string& error);
  int port() const { return port_; }
  // Serves until Stop (from any thread or a signal handler through the wake pipe).
  void Run();
  void Stop();
  // Writing a byte here ends Run: safe from a signal handler.
  int wakeFd() const { return wake_[1]; }

 private:
  void Serve(int fd);
  void Route(int fd, const HttpRequest& request, Role role);
  void StreamTo(int fd, const HttpRequest& request);
  void ControlStream(int fd, const HttpRequest& request);
  void SetCamera(int fd, const HttpRequest& request);
  void LogRequest(const HttpRequest& request, int status);
  bool ReplyAndLog(int fd, const HttpRequest& request, int status, const std::string& body);
  std::shared_ptr<StreamControl> FindStream(uint32_t daemonId);

  VideoOptions o_;
  DeviceState device_;
  std::mutex deviceMutex_;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex threadsMutex_;
  std::vector<std::thread> threads_;
  std::vector<int> clients_;
  std::mutex streamsMutex_;
  std::map<uint32_t, std::shared_ptr<StreamControl>> streams_;
  std::atomic<int> streamCount_{0};
  std::mutex logMutex_;
  std::ofstream log_;
  std::ofstream rawLog_;
};

}  // namespace qvsim
