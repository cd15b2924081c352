// Running the built programs from tests: a command to completion with its output, and a peer
// (qvsim) in the background whose first output line is awaited.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::testing {

struct ProgramRun {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs QV_BIN_DIR/`program` with `args`; `env` entries ("NAME=value") are added to this
// process's environment for the child. Blocks until it ends.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});

// A program left running, ended (SIGTERM, then reaped) when the object goes.
class BackgroundProgram {
 public:
  // Starts QV_BIN_DIR/`program` and waits (at most 10 s) for the first line it prints.
  BackgroundProgram(const std::string& program, const std::vector<std::string>& args);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  const std::string& firstLine() const { return firstLine_; }
  // The port in a first line such as "... on 127.0.0.1:40123 ..."; 0 when there is none.
  int Port() const;
  // Sends SIGTERM and returns the exit status (or -1).
  int Stop();

 private:
  pid_t pid_ = -1;
  std::string firstLine_;
};

}  // namespace qv::testing
