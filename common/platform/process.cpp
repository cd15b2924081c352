/*
 * Starts child programs with posix_spawn or posix_spawnp, passing a mutable argv built from copied
 * strings and this process's environ. A working folder, when given, is entered through spawn file
 * actions. StartDetachedProcess hands the new pid to ReapInBackground, which runs WaitProcess on a
 * detached thread. ExecutableFolder resolves /proc/self/exe.
 */
#include "common/platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "common/log.h"
#include "common/platform/platform_error.h"

// The process environment, passed unchanged to each child.
extern char** environ;

namespace qv::platform {
namespace {

// Owns the spawn file actions for the duration of one start.
class SpawnActions {
 public:
  // Pairs init with destroy, so every early return in StartProcess frees the actions.
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

// For example, program "player" and args {"-v"} give {"player", "-v", nullptr}. The pointers point
// into `program` and `args`, which must outlive the vector.
std::vector<char*> ArgumentVector(std::string& program, std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

Result<pid_t> StartProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::filesystem::path& workingFolder) {
  std::string path = program.string();
  if (path.empty()) return MakeError(kErrInvalid, "no program to start");
  std::vector<std::string> argCopy = args;  // the spawn interface wants mutable strings
  std::vector<char*> argv = ArgumentVector(path, argCopy);

  SpawnActions actions;
  if (!workingFolder.empty()) {
    // The chdir happens in the child before exec, so this process's own folder is left alone; the
    // call returns an error number rather than setting errno.
    int rc = ::posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str());
    if (rc != 0) return SystemError("cannot prepare the working folder " + workingFolder.string(), rc);
  }
  pid_t pid = 0;
  // "player" is searched along PATH by posix_spawnp; "./player" or "/opt/player" is used as given.
  const bool searchPath = path.find('/') == std::string::npos;
  int rc = searchPath ? ::posix_spawnp(&pid, path.c_str(), actions.get(), nullptr, argv.data(), environ)
                      : ::posix_spawn(&pid, path.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (rc != 0) {
    std::string where = workingFolder.empty() ? "" : " in " + workingFolder.string();
    // rc is passed as the errno value, so ENOENT becomes kErrNotFound through SystemError.
    return SystemError("cannot start " + path + where, rc);
  }
  return pid;
}

Result<pid_t> StartDetachedProcess(const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   const std::filesystem::path& workingFolder) {
  auto pid = StartProcess(program, args, workingFolder);
  if (pid) ReapInBackground(*pid);
  return pid;
}

Result<int> WaitProcess(pid_t pid) {
  int status = 0;
  // Retries when a signal interrupts the wait; any other failure, such as a pid that is not a
  // child, is returned.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return SystemError("cannot wait for process " + std::to_string(pid), errno);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // For example, a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return MakeError(kErrSystem, "process " + std::to_string(pid) + " ended in an unknown way");
}

void ReapInBackground(pid_t pid) {
  // One detached thread per child; a failed wait is only logged as a warning.
  std::thread([pid] {
    if (auto status = WaitProcess(pid); !status) Logger("process").Warning(status.error().message);
  }).detach();
}

Result<std::filesystem::path> ExecutableFolder() {
  std::error_code ec;
  // The link target is the full path of the running binary; its parent is the result.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return MakeError(kErrSystem, "cannot find the running program: " + ec.message());
  return self.parent_path();
}

}  // namespace qv::platform
