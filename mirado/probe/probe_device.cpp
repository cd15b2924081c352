/*
 * Carries out one device command named on the command line instead of the picture probe. It
 * queries the server info with the given login, builds a DeviceServer from the answer over a
 * network transport, then runs the first requested command in the order PTZ check, PTZ command,
 * relays, release, camera settings, root login. PrintingUi prints every message and also keeps it,
 * so PtzCheck and RootLogin can call Take to see whether the device code complained. Messages from
 * the server query are discarded before the command runs.
 */
#include "mirado/probe/probe_device.h"
#include "mirado/probe/probe.h"

#include <mutex>
#include <vector>

#include "mirado/device/camera_settings.h"
#include "mirado/device/ptz.h"
#include "mirado/device/relay.h"
#include "mirado/net/server_info.h"

namespace qv::probe {
namespace {

// One line for a message: its line breaks as blanks.
std::string OneLine(std::string_view text) {
  // A line break that follows a blank, or a second break in a row, adds nothing: "a\r\nb" becomes
  // "a b". Breaks at the very start are dropped.
  std::string line;
  for (char c : text) {
    if (c != '\n' && c != '\r') line += c;
    else if (!line.empty() && line.back() != ' ') line += ' ';
  }
  return line;
}

// Messages of the device code and the server queries: printed to the error stream and kept, so
// that a command can tell whether it met one. Dialogs are not answered.
class PrintingUi final : public platform::UiSink, public net::NetUi {
 public:
  explicit PrintingUi(std::FILE* err) : err_(err) {}
  // The titled form shows no dialog: it prints the text and returns the default answer for
  // `style`.
  int ShowMessage(std::string_view text, std::string_view, unsigned style) override {
    ShowMessage(text);
    return platform::DefaultAnswer(style);
  }
  void ShowMessage(std::string_view text) override {
    std::lock_guard lock(mutex_);
    std::fprintf(err_, "mirado-probe: %s\n", OneLine(text).c_str());
    // The original text is kept, not the one-line form; callers flatten it when they print it.
    messages_.emplace_back(text);
  }
  std::optional<platform::LoginAnswer> AskLogin(const platform::LoginRequest&) override { return std::nullopt; }
  std::optional<net::LoginAnswer> AskLogin(std::string_view, std::string_view) override {
    ShowMessage("the server asks for a login: give it with --user and --password");
    return std::nullopt;
  }
  std::optional<platform::StreamKeyAnswer> AskStreamKey(const platform::StreamKeyRequest&) override {
    return std::nullopt;
  }
  std::optional<net::StreamKeyAnswer> AskStreamKey(std::string_view) override { return std::nullopt; }
  std::optional<std::string> AskSaveAs(const platform::SaveAsRequest&) override { return std::nullopt; }
  // The messages since the last call.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    // Empties the list, so each call sees only the messages that came after the previous one.
    return std::exchange(messages_, {});
  }

 private:
  std::mutex mutex_;
  std::FILE* err_;
  std::vector<std::string> messages_;
};

int PtzCheck(const device::DeviceServer& server, int cameras, PrintingUi& ui, std::FILE* out) {
  bool answered = true;
  for (int c = 0; c < cameras; ++c) {
    // Any message raised while asking about this camera means the yes or no is not an answer, so
    // the message is printed in its place.
    const bool yes = device::IsPtzInstalled(server, c);
    const auto messages = ui.Take();
    if (messages.empty()) {
      std::fprintf(out, "camera %d  PTZ head %s\n", c + 1, yes ? "yes" : "no");
    } else {
      answered = false;
      std::fprintf(out, "camera %d  %s\n", c + 1, OneLine(messages.back()).c_str());
    }
  }
  // One camera without an answer makes the whole check fail, though every camera still gets its
  // line.
  return answered ? 0 : kExitDevice;
}

int Ptz(const device::DeviceServer& server, int cameras, const std::string& command, std::FILE* out, std::FILE* err) {
  int camera = 0, weight = 0;
  char letter = 0;
  // "1:8:5" gives camera 1, letter '8' and weight 5. %c takes any single character, and the camera
  // must lie between 1 and the server's camera count.
  if (std::sscanf(command.c_str(), "%d:%c:%d", &camera, &letter, &weight) != 3 || camera < 1 || camera > cameras) {
    std::fprintf(err, "mirado-probe: --ptz wants CAMERA:LETTER:WEIGHT with a camera from 1 to %d, e.g. 1:8:5\n",
                 cameras);
    return kExitDevice;
  }
  // The printed weight is the one actually sent, after clamping, which may differ from the one
  // typed.
  const int sent = device::ClampScriptWeight(weight);
  if (!device::SendPtzCommand(server, camera, letter, sent)) {
    std::fprintf(err, "mirado-probe: the PTZ command got no reply\n");
    return kExitDevice;
  }
  std::fprintf(out, "PTZ head %d  PtzCmd=%c  Weight=%d\n", camera, letter, sent);
  return 0;
}

int Relays(const device::DeviceServer& server, std::FILE* out) {
  const auto bits = device::ReadRelayState(server);
  if (!bits) return kExitDevice;
  // Prints the low 8 bits in hex, then one on/off entry per output, up to both outputCount and
  // kMaxOutputs: bits 0x05 with count 3 give "DO1 on  DO2 off  DO3 on".
  std::fprintf(out, "outputs 0x%02x  count %d", *bits & 0xFFu, server.outputCount);
  for (int i = 0; i < server.outputCount && i < device::kMaxOutputs; ++i)
    std::fprintf(out, "  DO%d %s", i + 1, (*bits >> i) & 1 ? "on" : "off");
  std::fprintf(out, "\n");
  return 0;
}

int CameraSettings(const device::DeviceServer& server, int camera, std::FILE* out, std::FILE* err) {
  // `camera` is the 1-based number as given; RunDeviceCommand has already checked it against the
  // camera count.
  const auto s = device::ReadCameraSettings(server, camera, server.login);
  if (!s) {
    std::fprintf(err, "mirado-probe: %s\n", s.error().message.c_str());
    return kExitDevice;
  }
  std::fprintf(out, "camera %d  CamName \"%s\"  Color %d  Size 0x%02x  Quality 0x%02x  Hue %d  Contrast %d  "
                    "Saturation %d  Brightness %d\n",
               camera, s->camName.c_str(), s->color, s->size, s->quality, s->hue, s->contrast, s->saturation,
               s->brightness);
  return 0;
}

int RootLogin(device::DeviceServer& server, const std::string& password, PrintingUi& ui, std::FILE* out) {
  const auto result = device::RootLogin(server, password);
  const auto messages = ui.Take();
  // Only the last message is printed. Authorized and already-root both count as success.
  if (!messages.empty()) std::fprintf(out, "%s\n", OneLine(messages.back()).c_str());
  return result == device::RootLoginResult::kAuthorized || result == device::RootLoginResult::kAlreadyRoot
             ? 0
             : kExitDevice;
}

}  // namespace

void AddDeviceOptions(CLI::App& app, DeviceOptions& d) {
  app.add_option("--user", d.user, "user name of the device commands");
  app.add_option("--password", d.password, "password of the device commands");
  // require_option(0, 1) allows at most one device command per run; --user and --password stay
  // outside the group, so they combine with any command.
  auto* group = app.add_option_group("device commands", "one request through the control's device code");
  group->add_flag("--ptz-check", d.ptzCheck, "one line per camera: PTZ head yes or no, or the message why not");
  group->add_option("--ptz", d.ptz, "send one PTZ command CAMERA:LETTER:WEIGHT (weight kept within 1..20), "
                                    "e.g. 1:8:5 moves camera 1's head up");
  group->add_flag("--relays", d.relays, "the relay output bits and their count");
  group->add_option("--release", d.release, "switch relay output N off")->check(CLI::Range(1, 6));
  group->add_option("--camera-settings", d.cameraSettings, "the eight picture settings of camera N")
      ->check(CLI::Range(1, 6));
  group->add_option("--root-login", d.rootLogin,
                    "servers below CGI version 0x300: prove the root PASSWORD (camera 1's settings read and written "
                    "back with Save=NO)");
  group->require_option(0, 1);
}

int RunDeviceCommand(const std::string& address, int serverId, const DeviceOptions& d, std::FILE* out,
                     std::FILE* err) {
  PrintingUi ui(err);
  const net::Login login{d.user, d.password, {}};
  auto info = net::QueryServerInfo({address, serverId, 0}, login, ui);
  if (!info) {
    std::fprintf(err, "mirado-probe: the server queries failed: %s\n", info.error().message.c_str());
    return kExitServer;
  }
  // Drops the messages of the server query, so PtzCheck and RootLogin see only those raised by
  // their own requests.
  ui.Take();
  device::NetTransport transport(address, ui);
  device::DeviceServer server;
  server.transport = &transport;
  server.ui = &ui;
  server.moduleNumber = serverId;
  server.cgiVersion = info->info.kernelVersion;
  server.outputCount = info->info.outputCount;
  // Uses the login the query returned rather than the options, which are otherwise read only for
  // the query itself.
  server.login = {info->login.user, info->login.password};
  const int cameras = info->info.cameraCount;
  if (d.ptzCheck) return PtzCheck(server, cameras, ui, out);
  if (!d.ptz.empty()) return Ptz(server, cameras, d.ptz, out, err);
  if (d.relays) return Relays(server, out);
  if (d.release) {
    if (device::ReleaseRelay(server, d.release) != 0) return kExitDevice;
    std::fprintf(out, "output %d released\n", d.release);
    return 0;
  }
  if (d.cameraSettings) {
    // The given camera number is checked against the server's count here, since the option itself
    // only limits it to 1..6.
    if (d.cameraSettings > cameras) return std::fprintf(err, "mirado-probe: the server has %d cameras\n", cameras), kExitDevice;
    return CameraSettings(server, d.cameraSettings, out, err);
  }
  // None of the other commands was asked for, so this is the root login.
  return RootLogin(server, *d.rootLogin, ui, out);
}

}  // namespace qv::probe
