/*
 * Tests process starting. StartProcess runs a program with an argument list and a working folder
 * and returns a pid. WaitProcess turns the child's end into an exit code, StartDetachedProcess
 * starts a child that is reaped in the background, and ExecutableFolder reports the running
 * program's folder. Failures come back as errors whose code classifies the cause and whose message
 * carries the system text.
 */
#include "common/platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "common/platform/atomic_file.h"
#include "common/platform/platform_error.h"
#include "common/platform/registry.h"
#include "common/platform/temp_home.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Writes a shell script and sets its mode; passing 0644 gives a script that cannot be executed.
void WriteScript(const fs::path& file, const std::string& body, mode_t mode = 0755) {
  std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
  ::chmod(file.c_str(), mode);
}

TEST(ProcessTest, RunsInTheWorkingFolderWithArgumentsAsGiven) {
  test::TempHome home;
  const fs::path folder = home.path() / "REC folder";
  fs::create_directories(folder);
  // Arguments reach the program unchanged: "a b" stays one argument, the empty one is kept and
  // "c*" is not expanded, which yields "a b||c*|". The "sh" becomes $0. out.txt is written
  // relative to the working folder, so it lands in folder only if the folder was applied.
  auto pid = StartProcess("/bin/sh",
                          {"-c", "pwd > out.txt; printf '%s|' \"$@\" >> out.txt", "sh", "a b", "", "c*"},
                          folder);
  ASSERT_TRUE(pid) << pid.error().message;
  EXPECT_EQ(WaitProcess(*pid).value(), 0);
  EXPECT_EQ(ReadWholeFile(folder / "out.txt").value(), folder.string() + "\na b||c*|");
}

TEST(ProcessTest, ExitStatusAndSignals) {
  const std::pair<std::string, int> cases[] = {
      {"exit 0", 0}, {"exit 7", 7}, {"kill -9 $$", 128 + SIGKILL}, {"kill -15 $$", 128 + SIGTERM},
  };
  for (const auto& [script, expected] : cases) {
    auto pid = StartProcess("sh", {"-c", script}, {});  // found along PATH
    ASSERT_TRUE(pid) << pid.error().message;
    EXPECT_EQ(WaitProcess(*pid).value(), expected) << script;
  }
  // Waiting for a process that is not a child of this one fails.
  EXPECT_FALSE(WaitProcess(::getpid()));  // not a child
}

TEST(ProcessTest, FailuresCarryTheSystemText) {
  test::TempHome home;
  WriteScript(home.path() / "not-executable", "exit 0", 0644);
  struct Case {
    fs::path program;
    fs::path folder;
    int code;
    std::string text;
  };
  // A missing program, by path or along PATH, is kErrNotFound; a file without execute permission
  // is kErrSystem. A missing working folder is kErrNotFound and names the folder, and an empty
  // program is kErrInvalid.
  const Case cases[] = {
      {home.path() / "no-such-player", {}, kErrNotFound, "No such file or directory"},
      {"no-such-player-on-path", {}, kErrNotFound, "No such file or directory"},
      {home.path() / "not-executable", {}, kErrSystem, "Permission denied"},
      {"/bin/sh", home.path() / "missing folder", kErrNotFound, "missing folder"},
      {"", {}, kErrInvalid, ""},
  };
  for (const Case& c : cases) {
    auto pid = StartProcess(c.program, {}, c.folder);
    ASSERT_FALSE(pid) << c.program;
    EXPECT_EQ(pid.error().code, c.code) << pid.error().message;
    EXPECT_NE(pid.error().message.find(c.text), std::string::npos) << pid.error().message;
  }
}

// The control's way of starting the player: folder and name from the installation key, the
// recording folder as working folder.
TEST(ProcessTest, StartsThePlayerNamedInTheRegistry) {
  test::TempHome home;
  const fs::path bin = home.path() / "bin";
  const fs::path recordings = home.path() / "drives" / "C" / "Storage" / "0000df";
  fs::create_directories(bin);
  fs::create_directories(recordings);
  WriteScript(bin / "player", "pwd > started.txt");

  Registry registry(home.path());
  // EnsureControlKey fills in the control key with bin as the player folder. Joining the folder
  // and exe read back names the script written above.
  ASSERT_TRUE(EnsureControlKey(registry, bin));
  const ControlPaths paths = ReadControlPaths(registry).value();
  auto pid = StartDetachedProcess(fs::path(paths.playerFolder) / paths.playerExe, {}, recordings);
  ASSERT_TRUE(pid) << pid.error().message;

  // The background reaper leaves no zombie: the pid disappears once the child has ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Signal 0 only checks that the pid still exists; an unreaped zombie would keep it existing, so
  // the loop ends once the child is collected or after 30 seconds.
  while (::kill(*pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(::kill(*pid, 0), 0);
  EXPECT_EQ(ReadWholeFile(recordings / "started.txt").value(), recordings.string() + "\n");
}

TEST(ProcessTest, ExecutableFolderIsThatOfTheRunningProgram) {
  auto folder = ExecutableFolder();
  ASSERT_TRUE(folder) << folder.error().message;
  // QV_BIN_DIR comes from the build; equivalent compares the folders on disk, so differences in
  // spelling or links do not matter.
  EXPECT_TRUE(fs::equivalent(*folder, QV_BIN_DIR));
}

}  // namespace
}  // namespace qv::platform
