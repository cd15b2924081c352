/*
 * Test helpers for the network tests: a loopback listener, a one-shot scripted server, spawned
 * child processes with optional stdout capture, a temporary directory, a local nginx with Basic
 * authorisation, the qvsim video simulator, and a UI double that records messages and hands out
 * scripted answers. Server ports are chosen at run time: qvsim reports its port on stdout, which
 * ChildProcess::ReadLine parses, while Nginx picks one with FreePort and probes it until it
 * connects. Each destructor stops its process or thread before removing the files it made.
 */
#include "net_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

extern char** environ;

namespace qv::net::test {
namespace {

using Clock = std::chrono::steady_clock;

int ListenLoopback(int port, int* bound) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  // SO_REUSEADDR lets a port that was just released be bound again at once.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  // Reads back the port actually bound, which is the only way to learn it when 0 was asked for.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *bound = ntohs(a.sin_port);
  return fd;
}

}  // namespace

std::string BinDir() {
  // The environment variable overrides the directory built into the test binary.
  const char* dir = std::getenv("QV_BIN_DIR");
  return dir ? dir : QV_BIN_DIR;
}

// The socket is closed at once, so nothing listens on the returned port and connecting to it is
// refused. Another process may still take the port before it is used, which is why Nginx retries.
int FreePort() {
  int port = 0;
  const int fd = ListenLoopback(0, &port);
  ::close(fd);
  return port;
}

OneShotServer::OneShotServer(std::string reply, int holdMs) {
  listenFd_ = ListenLoopback(0, &port_);
  // The thread serves exactly one connection. request_ is written only by this thread and is read
  // only after a join.
  thread_ = std::thread([this, reply = std::move(reply), holdMs] {
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    char buf[4096];
    // Reading stops at the blank line that ends the header, so any request body is not read.
    while (request_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      // If the client closes or a read fails, reading ends with what has arrived so far.
      if (n <= 0) break;
      request_.append(buf, static_cast<std::size_t>(n));
    }
    // MSG_NOSIGNAL makes a client that has already gone away give an error instead of a SIGPIPE
    // that would end the test process.
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    // holdMs keeps the connection open after the reply, which the CloseGracefully bound test
    // relies on.
    if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    ::close(fd);
  });
}

OneShotServer::~OneShotServer() {
  ::shutdown(listenFd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
}

std::string OneShotServer::Request() {
  // Joining first makes request_ complete and no longer written. It also waits out any hold time.
  if (thread_.joinable()) thread_.join();
  return request_;
}

// Spawns argv[0] as a path, with no PATH search, and passes the current environment. When stdout
// is captured, the pipe's write end becomes stdout, and also stderr if withStderr is set. pid_ is
// -1 if the spawn fails.
ChildProcess::ChildProcess(std::vector<std::string> argv, bool captureStdout, bool withStderr) {
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (captureStdout && pipe2(pipeFds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (withStderr) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    outFd_ = pipeFds[0];
  }
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed, or reads would never see end-of-file after
  // the child exits.
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
}

ChildProcess::~ChildProcess() {
  // A child that is still running gets SIGTERM first, then SIGKILL if it has not ended within 3
  // seconds.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGTERM);
    if (Wait(3000) < 0) {
      kill(pid_, SIGKILL);
      Wait(3000);
    }
  }
  if (outFd_ >= 0) ::close(outFd_);
}

// One deadline covers every read this call makes. Data after the last newline stays buffered for
// the next call.
std::optional<std::string> ChildProcess::ReadLine(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (outFd_ < 0 || left <= 0) return std::nullopt;
    pollfd p{outFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) {
      // At end of pipe, a last line with no newline is returned once. The call after that returns
      // nothing.
      if (pending_.empty()) return std::nullopt;
      return std::exchange(pending_, std::string());
    }
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

// Checks waitpid every 10 ms and caches the result. A signal gives 128 plus its number, so SIGTERM
// gives 143. With a timeout of 0 it checks once and returns -1 if the child is still running.
int ChildProcess::Wait(int timeoutMs) {
  if (status_ >= 0) return status_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ChildProcess::ReadAll(int timeoutMs) {
  std::string all;
  while (auto line = ReadLine(timeoutMs)) all += *line + "\n";
  return all;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvnet-XXXXXX").string();
  // mkdtemp replaces the XXXXXX part and creates the directory in place.
  path_ = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Builds a private server tree: pages, logs, temp paths and a password file with the single user
// root. The config runs nginx in the foreground as one process and requires Basic authorisation
// everywhere except under /open/. There are up to five attempts, each on a fresh port, and each
// waits up to 100 × 20 ms for a connection to succeed. port_ stays 0 if every attempt fails.
Nginx::Nginx() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvnginx-XXXXXX").string();
  dir_ = mkdtemp(pattern.data());
  root_ = dir_ / "html";
  std::filesystem::create_directories(root_ / "cgi-bin");
  std::filesystem::create_directories(root_ / "asp-get");
  std::filesystem::create_directories(dir_ / "logs");
  std::filesystem::create_directories(dir_ / "tmp");
  const std::string htpasswd = (dir_ / "htpasswd").string();
  const std::string cmd = "printf 'root:%s\\n' \"$(openssl passwd -apr1 secret)\" > '" + htpasswd + "'";
  // If the password file cannot be made, no server is started and port_ stays 0.
  if (std::system(cmd.c_str()) != 0) return;
  for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
    const int port = FreePort();
    const std::string d = dir_.string();
    std::ofstream conf(dir_ / "nginx.conf");
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\nerror_log " << d << "/logs/error.log;\n"
         << "pid " << d << "/logs/nginx.pid;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
         << "  client_body_temp_path " << d << "/tmp;\n  proxy_temp_path " << d << "/tmp;\n"
         << "  fastcgi_temp_path " << d << "/tmp;\n  uwsgi_temp_path " << d << "/tmp;\n"
         << "  scgi_temp_path " << d << "/tmp;\n  default_type text/plain;\n  server {\n"
         << "    listen 127.0.0.1:" << port << ";\n    root " << root_.string() << ";\n"
         << "    location / { auth_basic \"QuvaSCOPE\"; auth_basic_user_file " << htpasswd << "; }\n"
         << "    location /open/ { }\n  }\n}\n";
    conf.close();
    // false leaves the server's stdout uncaptured.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf"}, false);
    for (int i = 0; i < 100; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      const bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (up) {
        port_ = port;
        break;
      }
      if (process_->Wait(0) >= 0) break;  // nginx ended: the port was taken meanwhile
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

Nginx::~Nginx() {
  // The server is stopped before its directory is removed.
  process_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void Nginx::Put(const std::string& path, const std::string& content) {
  // The leading slash is dropped because joining an absolute path would replace root_ instead of
  // going under it.
  const auto file = root_ / path.substr(path.front() == '/' ? 1 : 0);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

QvsimVideo::QvsimVideo(std::vector<std::string> options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvsim-log-XXXXXX").string();
  // Only the file's name is needed, so qvsim can write its request log there.
  const int fd = mkstemp(pattern.data());
  ::close(fd);
  log_ = pattern;
  std::vector<std::string> argv = {BinDir() + "/qvsim", "video", "--port", "0", "--request-log", log_.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<ChildProcess>(argv);
  // Waits up to 10 seconds per line for the listening line. The 23 skipped characters are the
  // length of the searched prefix, so the port number follows them. port_ stays 0 if that line
  // never comes.
  while (auto line = process_->ReadLine(10000)) {
    const auto pos = line->find("listening on 127.0.0.1:");
    if (pos != std::string::npos) {
      port_ = std::atoi(line->c_str() + pos + 23);
      break;
    }
  }
}

QvsimVideo::~QvsimVideo() {
  process_.reset();
  std::error_code ec;
  std::filesystem::remove(log_, ec);
}

std::vector<std::string> QvsimVideo::Requests() const {
  // The whole log is read again on each call, one logged request per line.
  std::ifstream in(log_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void RecordingNetUi::ShowMessage(std::string_view text) {
  // The lock matters because session threads may show messages while the test reads them.
  std::lock_guard lock(mutex_);
  messages.emplace_back(text);
}

std::optional<LoginAnswer> RecordingNetUi::AskLogin(std::string_view, std::string_view) {
  std::lock_guard lock(mutex_);
  // Answers are given out in order. Past the end the answer is nullopt, but the call is still
  // counted, so loginAsked counts every request made.
  if (loginAsked >= static_cast<int>(logins.size())) {
    ++loginAsked;
    return std::nullopt;
  }
  return logins[static_cast<std::size_t>(loginAsked++)];
}

std::optional<StreamKeyAnswer> RecordingNetUi::AskStreamKey(std::string_view) {
  std::lock_guard lock(mutex_);
  // Stream keys work the same way as logins: they are given in order, and calls past the end are
  // counted and get nullopt.
  if (keyAsked >= static_cast<int>(keys.size())) {
    ++keyAsked;
    return std::nullopt;
  }
  return keys[static_cast<std::size_t>(keyAsked++)];
}

}  // namespace qv::net::test
