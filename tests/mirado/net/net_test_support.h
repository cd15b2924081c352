// Helpers of the network tests: a one-shot loopback server that records the request it gets and
// answers with canned bytes, a child process with its output read line by line, nginx on a free
// loopback port with Basic authorisation, and `qvsim video`.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/wait_for.h"
#include "mirado/net/net_ui.h"

namespace qv::net::test {

using qv::test::WaitFor;  // the tests' polling wait

// A free loopback TCP port (bound once, then released).
int FreePort();

// Accepts one connection on a loopback port, reads the request up to its empty line, answers
// with `reply` and closes (or keeps the connection open for `holdMs` first).
class OneShotServer {
 public:
  explicit OneShotServer(std::string reply, int holdMs = 0);
  ~OneShotServer();
  int port() const { return port_; }
  // The request bytes received; waits for the server thread.
  std::string Request();

 private:
  int listenFd_ = -1;
  int port_ = 0;
  std::string request_;
  std::thread thread_;
};

// A child process; its standard output is readable line by line. Killed and reaped on destruction.
class ChildProcess {
 public:
  // With `withStderr` the child's standard error goes to the same pipe.
  explicit ChildProcess(std::vector<std::string> argv, bool captureStdout = true, bool withStderr = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // The next line of output (without the line feed); nullopt at the end or after `timeoutMs`.
  std::optional<std::string> ReadLine(int timeoutMs = 5000);
  // Waits for the exit; the exit code, or -1 after `timeoutMs`.
  int Wait(int timeoutMs = 10000);
  // Everything the child wrote until it ended (waits at most `timeoutMs`).
  std::string ReadAll(int timeoutMs = 10000);
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int outFd_ = -1;
  std::string pending_;
  int status_ = -1;
};

// nginx on a free loopback port, serving `root` (a temporary folder) with Basic authorisation
// under /cgi-bin/ and /asp-get/ for the user "root" with the password "secret".
class Nginx {
 public:
  Nginx();
  ~Nginx();
  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  const std::filesystem::path& root() const { return root_; }
  // Writes a file under the served root.
  void Put(const std::string& path, const std::string& content);

 private:
  std::filesystem::path dir_;
  std::filesystem::path root_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

// The folder of the programs under test.
std::string BinDir();

// `qvsim video` with extra options on a free port; port() is 0 when it did not start.
class QvsimVideo {
 public:
  explicit QvsimVideo(std::vector<std::string> options = {});
  // Stops the server and removes its request log.
  ~QvsimVideo();
  QvsimVideo(const QvsimVideo&) = delete;
  QvsimVideo& operator=(const QvsimVideo&) = delete;
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& requestLog() const { return log_; }
  // The request lines received so far (first line of each request).
  std::vector<std::string> Requests() const;

 private:
  std::filesystem::path log_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

// A temporary folder removed with its content on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Records what the client showed and answers dialogs from scripted answers.
class RecordingNetUi final : public NetUi {
 public:
  void ShowMessage(std::string_view text) override;
  std::optional<LoginAnswer> AskLogin(std::string_view serverAddress, std::string_view user) override;
  std::optional<StreamKeyAnswer> AskStreamKey(std::string_view serverName) override;

  std::vector<std::string> messages;
  int loginAsked = 0;
  int keyAsked = 0;
  std::vector<LoginAnswer> logins;        // answered in order; dismissed when used up
  std::vector<StreamKeyAnswer> keys;      // likewise

 private:
  std::mutex mutex_;
};

}  // namespace qv::net::test
