// Starting other programs: the live-view control starts the player this way.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace qv::platform {

// Starts `program` with the arguments `args` (argv[0] is the program itself) and this process's
// environment, in `workingFolder` (empty: this process's). A program name without '/' is looked
// for along PATH. Returns the child's pid; the caller owns the child and reaps it with
// WaitProcess or ReapInBackground. Fails, with the system's text in the message, when the
// program cannot be run (not found: kErrNotFound; not executable ...) or the working folder
// cannot be entered; nothing is left running then. Thread-safe.
Result<pid_t> StartProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::filesystem::path& workingFolder);

// StartProcess, with the child reaped in the background when it ends (no zombie remains).
// For programs that are started and left to the user, such as the player.
Result<pid_t> StartDetachedProcess(const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   const std::filesystem::path& workingFolder);

// Waits for a child of this process to end: its exit status, or 128 + the signal that ended it.
// Blocks. Thread-safe.
Result<int> WaitProcess(pid_t pid);

// Waits for a child on a detached thread and discards its status.
void ReapInBackground(pid_t pid);

// The folder of the running program (from /proc/self/exe). Thread-safe.
Result<std::filesystem::path> ExecutableFolder();

}  // namespace qv::platform
