// mirado-probe against the simulated video server, as an installer runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/frame_record.h"
#include "common/index_entry.h"
#include "common/jpeg_codec.h"
#include "net_test_support.h"

namespace qv::net {
namespace {

// The result of one run of the probe program.
struct ProbeRun {
  int exit = -1;
  std::string output;  // standard output and error
};

// The program comes from BinDir. The output is read to its end before the exit is awaited; a child
// blocked on a full pipe could never exit.
ProbeRun Probe(std::vector<std::string> args, bool withStderr = true) {
  args.insert(args.begin(), test::BinDir() + "/mirado-probe");
  test::ChildProcess child(args, true, withStderr);
  ProbeRun r;
  r.output = child.ReadAll(20000);
  r.exit = child.Wait(20000);
  return r;
}

TEST(Probe, DescribesTheServerAndSavesPicturesThatDecode) {
  test::QvsimVideo sim({"--cameras", "4", "--fps", "60", "--server-name", "Lobby", "--camera-name", "Door"});
  ASSERT_NE(sim.port(), 0);
  test::TempDir out;
  // Asks for six pictures from cameras 1 and 2 and saves them in `out`.
  const ProbeRun r = Probe({sim.address(), "--cameras", "1,2", "--frames", "6", "--out", out.path().string()});
  EXPECT_EQ(r.exit, 0) << r.output;
  EXPECT_NE(r.output.find("serverName     Lobby"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("camera 1       \"Door\"  rights: view ptz"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("picture 6  camera "), std::string::npos) << r.output;
  int files = 0;
  for (const auto& f : std::filesystem::directory_iterator(out.path())) {
    ++files;
    // djpeg exits 0 only when the file decodes; the path is quoted for the shell.
    const std::string cmd = "djpeg -outfile /dev/null '" + f.path().string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << f.path();
  }
  // One file per picture asked for.
  EXPECT_EQ(files, 6);
}

TEST(Probe, PrintsJson) {
  test::QvsimVideo sim({"--cameras", "2", "--fps", "60", "--table-mode", "2", "--stream-key", "ABCDEFGH"});
  ASSERT_NE(sim.port(), 0);
  // Standard error is left out, so the output is only the JSON report; the key matches the
  // simulator's `--stream-key`.
  const ProbeRun r = Probe({"root:root@" + sim.address(), "--frames", "3", "--json", "--key", "ABCDEFGH"}, false);
  ASSERT_EQ(r.exit, 0) << r.output;
  const auto report = nlohmann::json::parse(r.output);
  EXPECT_EQ(report["server"]["cameras"], 2);
  // Logging in as root makes the report show a root login.
  EXPECT_EQ(report["server"]["root"], true);
  // The default serial gives the server id "3A4B5C", as in the server info tests.
  EXPECT_EQ(report["server"]["serverId"], "3A4B5C");
  ASSERT_EQ(report["pictures"].size(), 3u);
  // The first picture's id is printed as 0x followed by eight hex digits.
  EXPECT_EQ(report["pictures"][0]["daemonId"], "0x00001000");
}

TEST(Probe, ReportsFailuresWithTheProductMessagesAndExitCodes) {
  test::QvsimVideo locked({"--require-login"});
  test::QvsimVideo broken({"--fault", "bad-part-header", "--fault-after", "1", "--fault-count", "0"});
  ASSERT_NE(locked.port(), 0);
  ASSERT_NE(broken.port(), 0);
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* text;
  };
  test::TempDir out;
  // A folder that must not exist after the runs.
  const auto notMade = out.path() / "pictures";
  // Exit 6 covers address and login failures, 3 a framing failure in the stream, and 2 usage
  // errors; each case also checks the text shown.
  const Case cases[] = {
      {{"no-such-host.invalid"}, 6, "Error: While parsing URL !!!"},
      {{locked.address()}, 6, "Authentication failed"},
      {{"root:wrong@" + locked.address()}, 6, "Authentication failed"},
      {{broken.address(), "--frames", "2", "--timeout", "1500"}, 3, "stream framing not recognised (-3)"},
      // Usage errors: an address that is none, an option out of range, a missing server.
      {{"999.1.1.1:80", "--out", notMade.string()}, 2, "\"999.1.1.1\" is not an IPv4 address"},
      {{locked.address(), "--frames", "-1"}, 2, "--frames"},
      {{"--frames", "2"}, 2, "server is required"},
  };
  for (const auto& c : cases) {
    // The first argument names the case.
    SCOPED_TRACE(c.args[0]);
    const ProbeRun r = Probe(c.args);
    EXPECT_EQ(r.exit, c.exit) << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
  }
  EXPECT_FALSE(std::filesystem::exists(notMade));  // nothing is made for a command line that names no server
  const ProbeRun help = Probe({"--help"});
  EXPECT_EQ(help.exit, 0);
  // `--help` exits 0 and lists the exit codes, the usage error among them.
  EXPECT_NE(help.output.find("2 usage error"), std::string::npos) << help.output;
}

// The first stream request of the probe's stream thread carries the generator's first AppKey
// (41), as the control's does.
TEST(Probe, FirstStreamRequestCarriesTheFirstAppKey) {
  test::QvsimVideo sim({"--cameras", "2", "--fps", "60"});
  ASSERT_NE(sim.port(), 0);
  const ProbeRun r = Probe({sim.address(), "--cameras", "2", "--frames", "2"});
  ASSERT_EQ(r.exit, 0) << r.output;
  std::string first;
  for (const auto& line : sim.Requests())
    if (line.starts_with("/cgi-bin/qvstream.cgi")) {
      first = line;
      break;
    }
  // 0x00000029 is 41, the AppKey this test expects.
  EXPECT_NE(first.find("AppKey=0x00000029&CameraId=2&"), std::string::npos) << first;
}

// The device commands: one request each, the result on standard output, exit 0 only on success.
TEST(Probe, DeviceCommands) {
  // The four simulators differ in the CGI version, root password, a missing PTZ page, and a DIO
  // count that disagrees with the outputs.
  test::QvsimVideo newer({"--cameras", "3", "--ptz-cameras", "0x5", "--outputs", "2"});
  test::QvsimVideo older({"--cgi-version", "0x200", "--cameras", "2", "--root-password", "pw"});
  test::QvsimVideo missing({"--cameras", "1", "--missing-page", "/asp-get/qvptzget.asp"});
  test::QvsimVideo counts({"--outputs", "2", "--dio-count", "4"});
  // Every simulator must have started before any case runs.
  for (const auto* sim : {&newer, &older, &missing, &counts}) ASSERT_NE(sim->port(), 0);
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::vector<std::string> texts;
  };
  // PTZ mask 0x5 has bits 0 and 2 set, so cameras 1 and 3 report a head and camera 2 none. A DIO
  // count of 4 against 2 outputs is refused with exit 7, and two device commands at once are a
  // usage error.
  const Case cases[] = {
      {{newer.address(), "--ptz-check"}, 0, {"camera 1  PTZ head yes\n", "camera 2  PTZ head no\n", "camera 3  PTZ head yes\n"}},
      {{missing.address(), "--ptz-check"}, 7,
       {"camera 1  Can't find (qvptzget.asp). Inform your administrator to upgrade Web image with newest one.\n"}},
      {{newer.address(), "--ptz", "1:8:25"}, 0, {"PTZ head 1  PtzCmd=8  Weight=20\n"}},
      {{newer.address(), "--ptz", "7:8:5"}, 7, {"--ptz wants CAMERA:LETTER:WEIGHT"}},
      {{newer.address(), "--relays"}, 0, {"outputs 0x00  count 2  DO1 off  DO2 off\n"}},
      {{newer.address(), "--release", "2"}, 0, {"output 2 released\n"}},
      {{counts.address(), "--relays"}, 7, {"DO count inconsistency. (qvsysget.cgi) says MaxDoNo is 2."}},
      {{newer.address(), "--user", "root", "--password", "root", "--camera-settings", "2"}, 0,
       {"camera 2  CamName \"Camera 2\"  Color 1  Size 0x02  Quality 0x05  Hue 0  Contrast 0  Saturation 0  Brightness 0\n"}},
      {{older.address(), "--root-login", "pw"}, 0, {"Authorized!\n"}},
      {{older.address(), "--root-login", "nope"}, 7, {"Invalid password!\n"}},
      {{newer.address(), "--relays", "--ptz-check"}, 2, {}},  // one device command at a time
  };
  for (const auto& c : cases) {
    // The second argument is the device command being tried.
    SCOPED_TRACE(c.args[1]);
    const ProbeRun r = Probe(c.args);
    EXPECT_EQ(r.exit, c.exit) << r.output;
    for (const auto& t : c.texts) EXPECT_NE(r.output.find(t), std::string::npos) << t << "\n" << r.output;
  }
  // The PTZ case asked with weight 25, and the request logged carries Weight=20.
  const auto log = newer.Requests();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) {
                           return l.starts_with("/cgi-bin/qvptzctr.cgi?ServerId=0&PtzId=1&PtzCmd=8&Weight=20&");
                         }),
            log.end());
}

// Reads the whole file as bytes, or nothing when it cannot be opened.
std::vector<uint8_t> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// --record through the control's store into a QV_HOME of its own: the default disk C gets
// REC_0000.fjp/.idx, which read back frame for frame with the common record and index code.
TEST(Probe, RecordsOnTheDefaultDiskAFileThePlayerReads) {
  test::QvsimVideo sim({"--cameras", "2", "--fps", "60", "--server-name", "Lobby", "--camera-name", "Door"});
  ASSERT_NE(sim.port(), 0);
  test::TempDir home;
  ::setenv("QV_HOME", home.path().c_str(), 1);
  // A first run of 12 pictures, then a second one of a second that appends to the same pair.
  const ProbeRun r = Probe({sim.address(), "--record", "--frames", "12"});
  const ProbeRun again = Probe({sim.address(), "--record", "--seconds", "1"});
  ::unsetenv("QV_HOME");
  ASSERT_EQ(r.exit, 0) << r.output;
  ASSERT_EQ(again.exit, 0) << again.output;
  // The files go under drives/C/Storage/, in a folder named by the server id.
  const auto folder = home.path() / "drives" / "C" / "Storage" / "3A4B5C";
  EXPECT_NE(r.output.find("files in " + folder.string()), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("<Saving Camera 1>"), std::string::npos) << r.output;
  // The configuration file is named by the server id as well.
  EXPECT_TRUE(std::filesystem::exists(home.path() / "Config-0" / "3A4B5C.dcf"));
  int written = 0;
  for (const ProbeRun* run : {&r, &again}) {
    // "frames written " is 15 characters, so the number starts at pos + 15; stoi stops at the
    // first non-digit.
    const auto pos = run->output.find("frames written ");
    ASSERT_NE(pos, std::string::npos) << run->output;
    EXPECT_GT(std::stoi(run->output.substr(pos + 15)), 0) << run->output;
    written += std::stoi(run->output.substr(pos + 15));
  }
  // The second run's summary counts the frames of both runs, which shows it appended to the first
  // run's pair.
  EXPECT_NE(again.output.find("REC_0000.fjp: " + std::to_string(written) + " index entries, " +
                              std::to_string(written) + " whole records"),
            std::string::npos)
      << again.output;

  const auto data = ReadFile(folder / "REC_0000.fjp");
  const auto index = ReadFile(folder / "REC_0000.idx");
  // The index holds one fixed-size entry per frame written.
  ASSERT_EQ(index.size(), static_cast<std::size_t>(written) * kIndexEntrySize);
  uint32_t offset = 0;
  // The records must lie back to back: each entry's offset equals the sum of the earlier records'
  // lengths, starting at 0.
  for (std::size_t at = 0; at < index.size(); at += kIndexEntrySize) {
    SCOPED_TRACE(at / kIndexEntrySize);
    const IndexEntry e = DecodeIndexEntry(index.data() + at);
    ASSERT_EQ(e.offset, offset);
    ASSERT_LT(e.offset, data.size());
    const std::span<const uint8_t> record(data.data() + e.offset, data.size() - e.offset);
    const auto layout = ParseFrameRecord(record);
    ASSERT_TRUE(layout.ok()) << layout.error().message;
    const FrameHeaderView h(record.data());
    EXPECT_TRUE(h.HasSignature());
    EXPECT_EQ(h.Camera(), e.camera);
    // Stored records have table mode 0.
    EXPECT_EQ(h.TableMode(), 0);
    EXPECT_EQ(FindNameBlock(record.first(layout->totalLength), kServerNameBlock), "Lobby");
    // Camera 1 carries the name given to the simulator; camera 2 keeps its default name.
    EXPECT_EQ(FindNameBlock(record.first(layout->totalLength), kCameraNameBlock), e.camera == 1 ? "Door" : "Camera 2");
    EXPECT_TRUE(DecodeJpegToBgr(record.first(layout->totalLength)).ok());
    offset += layout->totalLength;
  }
  // The records together cover the whole data file, with nothing after the last one.
  EXPECT_EQ(offset, data.size());
}

TEST(Probe, RecordRefusesAServerWhoseSerialNamesNoFolder) {
  // A serial of "bad" gives no server id to name a folder by, so recording stops with exit 5.
  test::QvsimVideo sim({"--serial", "bad"});
  ASSERT_NE(sim.port(), 0);
  test::TempDir home;
  ::setenv("QV_HOME", home.path().c_str(), 1);
  const ProbeRun r = Probe({sim.address(), "--record", "--seconds", "1"});
  ::unsetenv("QV_HOME");
  EXPECT_EQ(r.exit, 5) << r.output;
  EXPECT_NE(r.output.find("does not name a recording folder"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace qv::net
