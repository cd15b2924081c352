// A scripted transport for the device logic tables: replies by path prefix, every request kept.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/platform/recording_ui_sink.h"
#include "mirado/device/device_link.h"

namespace qv::device::test {

class ScriptedTransport final : public DeviceTransport {
 public:
  // Replies to paths that start with `prefix`; a path with no reply gets none (nullopt).
  void Reply(std::string prefix, int status, std::string body) { replies_[std::move(prefix)] = {status, std::move(body)}; }
  std::optional<HttpReply> Get(std::string_view path, const Credentials& login) override {
    std::lock_guard lock(mutex_);
    requests.push_back(std::string(path));
    logins.push_back(login);
    for (auto it = replies_.rbegin(); it != replies_.rend(); ++it)
      if (path.substr(0, it->first.size()) == it->first) return it->second;
    return std::nullopt;
  }
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests;
  }

  std::vector<std::string> requests;
  std::vector<Credentials> logins;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, HttpReply> replies_;
};

// A server of `cgiVersion` on the scripted transport, its messages recorded.
struct ScriptedServer {
  explicit ScriptedServer(uint32_t cgiVersion, int module = 0, int outputs = 6) {
    server.transport = &transport;
    server.ui = &ui;
    server.moduleNumber = module;
    server.cgiVersion = cgiVersion;
    server.outputCount = outputs;
    server.login = {"guest", "guest"};
  }
  ScriptedTransport transport;
  platform::RecordingUiSink ui;
  DeviceServer server;
};

}  // namespace qv::device::test
