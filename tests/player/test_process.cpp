/*
 * Starts the built programs from tests with posix_spawn: one run to completion with its standard
 * output and error captured in temporary files, or one left running with its standard output on a
 * pipe from which the first line is read. Spawn is the shared step that joins the name to
 * QV_BIN_DIR, maps the given descriptors onto 1 and 2 and passes this process's environment plus
 * extra entries. Both paths report an exit status the same way, and Stop resets the pid so a later
 * Stop or the destructor does nothing.
 */
#include "player/test_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>

extern char** environ;

namespace qv::testing {
namespace {

// The pointers refer into path and args, so both must outlive the returned vector; the trailing
// nullptr ends the list as exec expects.
std::vector<char*> Argv(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Extra entries are appended after the inherited ones and duplicates of a NAME are not removed.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Stops when read returns 0 at end of file or -1 on error, keeping whatever was gathered.
std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            int outFd, int errFd) {
  const std::string path = (std::filesystem::path(QV_BIN_DIR) / program).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 actions run only in the child, so the parent's descriptors stay where they are.
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  auto argv = Argv(path, args);
  auto envStrings = Environment(extraEnv);
  std::vector<char*> envp;
  // envp points into envStrings, which lives until posix_spawn has returned.
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // A failed spawn gives -1, which callers test with pid > 0.
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

// Files rather than pipes mean a child that writes a lot never blocks on a full pipe while this
// process sits in waitpid.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  char outName[] = "/tmp/qv_run_outXXXXXX";
  char errName[] = "/tmp/qv_run_errXXXXXX";
  const int out = ::mkstemp(outName), err = ::mkstemp(errName);
  ProgramRun run;
  const pid_t pid = Spawn(program, args, env, out, err);
  // When the spawn failed, exitCode stays -1 and out and err come back empty.
  if (pid > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by SIGTERM (15) reports 143.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ::lseek(out, 0, SEEK_SET);
  ::lseek(err, 0, SEEK_SET);
  // The child's writes moved the shared file offset to the end, so the two rewinds above must come
  // first.
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  ::close(out);
  ::close(err);
  ::unlink(outName);
  ::unlink(errName);
  return run;
}

BackgroundProgram::BackgroundProgram(const std::string& program, const std::vector<std::string>& args) {
  int pipeFds[2];
  // When the pipe cannot be made, pid_ stays -1: firstLine_ is empty, Port returns 0 and Stop
  // returns -1.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  pid_ = Spawn(program, args, {}, pipeFds[1], 2);
  ::close(pipeFds[1]);
  // Each poll waits up to 10000 ms for one more character; the loop ends on timeout, end of file,
  // error or the newline, which is not kept.
  pollfd p{pipeFds[0], POLLIN, 0};
  char c;
  while (pid_ > 0 && ::poll(&p, 1, 10000) == 1 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') firstLine_ += c;
  ::close(pipeFds[0]);
}

int BackgroundProgram::Port() const {
  std::smatch m;
  if (!std::regex_search(firstLine_, m, std::regex(R"(:(\d+))"))) return 0;
  return std::stoi(m[1]);
}

int BackgroundProgram::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Reset so that the destructor's Stop returns -1 without signalling again.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

BackgroundProgram::~BackgroundProgram() { Stop(); }

}  // namespace qv::testing
