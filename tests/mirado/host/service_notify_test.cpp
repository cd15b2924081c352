// A recorder under a service manager: the headless host says it is ready once connected to its
// video server and that it is stopping when told to end, on the socket $NOTIFY_SOCKET names.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mirado/host/service_notify.h"
#include "player/test_process.h"

namespace {

namespace fs = std::filesystem;

// Plays the service manager: a Unix datagram socket bound at the given path. ok() is false if
// creating or binding it failed, and Messages drains whatever is queued without blocking.
class NotifySocket {
 public:
  explicit NotifySocket(const fs::path& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // a is zero-initialised and at most size-1 bytes are copied, so a too-long path is cut but
    // stays terminated.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~NotifySocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }
  // Every datagram waiting now.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    char buf[512];
    for (;;) {
      // With MSG_DONTWAIT an empty queue returns -1, which ends the loop. Each datagram is read up
      // to 512 bytes.
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0) break;
      out.emplace_back(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  fs::path path_;
  int fd_ = -1;
  bool ok_ = false;
};

TEST(ServiceNotify, NothingIsSentWithoutAManager) {
  ::unsetenv("NOTIFY_SOCKET");
  // With NOTIFY_SOCKET unset, nothing is sent and false comes back.
  EXPECT_FALSE(qv::host::NotifyServiceManager("READY=1"));
}

TEST(ServiceNotify, HeadlessHostIsReadyWhenConnectedAndSaysWhenItStops) {
  // mkdtemp replaces the XXXXXX with a unique new directory's name.
  char pattern[] = "/tmp/qv-notify-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  NotifySocket manager(dir / "notify");
  ASSERT_TRUE(manager.ok());
  qv::testing::BackgroundProgram video("qvsim", {"video", "--port", "0", "--cameras", "1", "--fps", "10"});
  ASSERT_GT(video.Port(), 0) << video.firstLine();
  const auto run = qv::testing::RunProgram(
      "mirado-host", {"--headless", "--param", "ServerURL=127.0.0.1:" + std::to_string(video.Port()), "--seconds", "1"},
      {"QV_HOME=" + (dir / "home").string(), "NOTIFY_SOCKET=" + (dir / "notify").string()});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto messages = manager.Messages();
  // RunProgram has returned, so every datagram the host sent is already queued: exactly ready,
  // then stopping.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].starts_with("READY=1\nSTATUS=connected to ")) << messages[0];
  EXPECT_EQ(messages[1], "STOPPING=1");
  fs::remove_all(dir);
}

}  // namespace
