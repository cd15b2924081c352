// mirado-host --headless as a user runs it, against qvsim video: it records the cameras it is
// told to and stops cleanly after --seconds; wrong command lines say what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/platform/temp_home.h"
#include "host_test_support.h"
#include "mirado/host/headless.h"
#include "player/test_process.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::BackgroundProgram;
using qv::testing::RunProgram;

TEST(Headless, RecordsTheGivenCamerasAndStopsCleanly) {
  const qv::platform::test::TempFolder folder("qv-headless");
  const fs::path& home = folder.path();
  setenv("QV_HOME", home.c_str(), 1);  // the children inherit it, whatever an earlier test set
  // Port 0 lets the simulator pick a free port, which Port() then reports.
  BackgroundProgram video("qvsim", {"video", "--port", "0", "--cameras", "3", "--fps", "30", "--cache", "4"});
  // A port of 0 or less means the simulator did not start; its first output line says why.
  ASSERT_GT(video.Port(), 0) << video.firstLine();
  // Cameras 2 and 3 are asked for, and --seconds 3 bounds the run. QV_HOME is also given
  // explicitly in the child's environment.
  const auto run = RunProgram("mirado-host",
                              {"--headless", "--param", "ServerURL=127.0.0.1:" + std::to_string(video.Port()),
                               "--param", "PreCamSet=TRUE", "--param", "CamSrc2=true", "--record", "2,3",
                               "--seconds", "3"},
                              {"QV_HOME=" + home.string()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("recording camera 2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("recording camera 3"), std::string::npos) << run.out;
  // Sizes of the recording data (.fjp) and index (.idx) files are summed over the whole home tree,
  // wherever the recorder nests its folders.
  std::uintmax_t data = 0, index = 0;
  for (const auto& e : fs::recursive_directory_iterator(home)) {
    if (e.path().extension() == ".fjp") data += e.file_size();
    if (e.path().extension() == ".idx") index += e.file_size();
  }
  EXPECT_GT(data, 0u) << "no recording under " << home;
  EXPECT_GT(index, 0u);
  // For example, 60 index bytes are three whole entries; any remainder would mean a partly written
  // entry.
  EXPECT_EQ(index % 20, 0u) << "index entries are 20 bytes";
}

// Usage errors exit 2, and a port outside 0-65535 is refused instead of wrapping to another.
TEST(HostCommandLine, UsageErrorsExitTwoAndPortsAreRangeChecked) {
  // The cases are a port above 65535, a negative port, an unknown option, and --record without
  // --headless. Each must exit 2 and name its first argument in the output.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--port", "99999"}, {"--port", "-5"},
                                               {"--no-such-option"}, {"--record", "1"}}) {
    const auto run = RunProgram("mirado-host", args);
    EXPECT_EQ(run.exitCode, 2) << args[0] << ": " << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(args[0]), std::string::npos) << run.out << run.err;
  }
  const auto help = RunProgram("mirado-host", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // --help documents exit code 2 itself.
  EXPECT_NE(help.out.find("2 usage error"), std::string::npos) << help.out;
}

TEST(Headless, ProgressLineNamesPicturesPoolAndSavingCameras) {
  qv::control::MainFrameState state;
  state.freeFrameBuffers = 37;
  // Each pane is a name and its status text. The saving status puts cam1 and cam4 into saving=1,4,
  // and the disk status puts cam3 into nospace=3. The monitoring cam2 is in neither list, and the
  // beep and do panes are not cameras.
  state.panes = {{"cam1", "<Saving Camera 1>", ""}, {"cam2", "<Monitoring CAM2>", ""},
                 {"cam3", "!No Disk Space!", ""},   {"cam4", "<Saving Camera 4>", ""},
                 {"beep", "BEEP STATUS", ""},       {"do", "DO STATUS", ""}};
  // Picture counts are per camera in order. Cameras with 0 (cam3, cam5, cam6) are left out, and
  // pool is freeFrameBuffers, 37.
  EXPECT_EQ(qv::host::ProgressLine({250, 248, 0, 7, 0, 0}, state),
            "mirado-host: pictures cam1=250 cam2=248 cam4=7 pool=37 saving=1,4 nospace=3");
  // With no counts and an empty state, only the pool is printed, as 0.
  EXPECT_EQ(qv::host::ProgressLine({}, {}), "mirado-host: pictures pool=0");
}

TEST(Headless, CommandLineMistakesAreExplained) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Each case pairs a mistaken command line with a fragment its message must contain. The last one
  // aims at port 1, where no server answers.
  const Case cases[] = {
      {{"--headless", "--param", "ServerURL"}, "write Name=Value"},
      {{"--record", "1"}, "need --headless"},
      {{"--progress", "1"}, "need --headless"},
      {{"--headless", "--progress", "0"}, "--progress"},
      {{"--headless"}, "--param ServerURL="},
      {{"--headless", "--record", "7"}, "7"},
      {{"--web-root", "/nonexistent"}, "give it with --web-root"},
      {{"--headless", "--param", "ServerURL=127.0.0.1:1", "--seconds", "20"}, "check the server address"},
  };
  const qv::platform::test::TempFolder folder("qv-headless-args");
  const fs::path& home = folder.path();
  setenv("QV_HOME", home.c_str(), 1);
  for (const auto& c : cases) {
    const auto run = RunProgram("mirado-host", c.args, {"QV_HOME=" + home.string()});
    // Any nonzero exit counts; the message check below carries the detail.
    EXPECT_NE(run.exitCode, 0) << c.args.front();
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
  }
}

// The recorder service's example parameter file, used the way the service uses it: its
// variables in the host's environment, MIRADO_RECORDER_ARGS split at blanks after --headless,
// the server address put in. Against a video server that wants the file's login, the host logs
// in and records the file's cameras, and the password is not on its command line.
TEST(Headless, TheServiceExampleFileRecordsAServerThatWantsItsLogin) {
  // The parameter file is read from the source tree, as shipped.
  std::ifstream file(fs::path(QV_SOURCE_DIR) / "packaging" / "recorder.env");
  ASSERT_TRUE(file);
  const qv::platform::test::TempFolder folder("qv-recorder-env");
  const fs::path& home = folder.path();
  setenv("QV_HOME", home.c_str(), 1);
  const std::string requests = (home / "requests.log").string();
  BackgroundProgram video("qvsim", {"video", "--port", "0", "--cameras", "2", "--fps", "20", "--require-login",
                                    "--user", "admin", "--user-password", "secret", "--request-log", requests});
  ASSERT_GT(video.Port(), 0) << video.firstLine();
  // The child starts from --headless and a private QV_HOME; the file then adds arguments and
  // environment entries.
  std::vector<std::string> args{"--headless"}, env{"QV_HOME=" + home.string()};
  for (std::string line; std::getline(file, line);) {
    // Blank lines and # comment lines are skipped.
    if (line.empty() || line.front() == '#') continue;
    if (!line.starts_with("MIRADO_RECORDER_ARGS=")) {
      // Every other line is a Name=Value entry passed to the child's environment unchanged.
      env.push_back(line);
      continue;
    }
    // The value after the first '=' is split at whitespace. Any ServerURL= word is replaced with
    // the simulator's address, and the other words are kept.
    std::istringstream words(line.substr(line.find('=') + 1));
    for (std::string w; words >> w;)
      args.push_back(w.starts_with("ServerURL=") ? "ServerURL=127.0.0.1:" + std::to_string(video.Port()) : w);
  }
  // The password must reach the host through its environment: command lines are visible to other
  // processes.
  for (const auto& a : args) EXPECT_EQ(a.find("secret"), std::string::npos) << "a password on the command line: " << a;
  args.insert(args.end(), {"--seconds", "3"});
  const auto run = RunProgram("mirado-host", args, env);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("recording camera 1"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("recording camera 2"), std::string::npos) << run.out;
  std::ifstream log(requests);
  const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(lines.find("qvstream.cgi"), std::string::npos) << lines;
  // Each log line ends in a tab and the status, so any "\t401" means a request went out without
  // the login.
  EXPECT_EQ(lines.find("\t401"), std::string::npos) << "a request without the file's login: " << lines;
}

// Parameters from the environment come before the command line's (which therefore win).
TEST(Headless, ParametersFromTheEnvironment) {
  // Expected trace: PATH lacks the prefix. UserPWD keeps everything after its first '=', so "a=b".
  // An empty name and an entry without '=' are dropped, and the MIRADO_PARAMS_ prefix does not
  // match. ServerURL is kept. Results follow environment order, and the array ends in nullptr like
  // environ.
  const char* environment[] = {"PATH=/bin", "MIRADO_PARAM_UserPWD=a=b", "MIRADO_PARAM_=x", "MIRADO_PARAM_CamSrc1",
                               "MIRADO_PARAMS_X=1", "MIRADO_PARAM_ServerURL=10.0.0.1", nullptr};
  const std::vector<std::pair<std::string, std::string>> want{{"UserPWD", "a=b"}, {"ServerURL", "10.0.0.1"}};
  EXPECT_EQ(qv::host::ParamsFromEnvironment(environment), want);
  // A null environment yields no parameters.
  EXPECT_TRUE(qv::host::ParamsFromEnvironment(nullptr).empty());
}

}  // namespace
