/*
 * Builds the query paths of the video server's CGI programs with printf-style formats into a fixed
 * 1,024-byte buffer, percent-encodes free-text values and turns camera bit sets into lists, then
 * hands a finished path to CgiQuery through QueryPath. Every path builder is a pure function that
 * ends its query with the CGI version kQvCgiVer.
 */
#include "mirado/net/cgi_paths.h"

#include <cstdio>

namespace qv::net {
namespace {

template <class... Args>
std::string Format(const char* format, Args... args) {
  char buf[1024];
  // snprintf returns the length the whole text would have had. A negative value gives an empty
  // string, and a text of 1,024 characters or more is cut to the 1,023 that fit before the NUL.
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  return std::string(buf, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

}  // namespace

std::string StreamPath(int serverId, uint32_t appKey, std::string_view cameraList, int pauseTime) {
  // The view need not be NUL-terminated, so it is copied before being passed to %s.
  const std::string list(cameraList);
  return Format("/cgi-bin/qvstream.cgi?ServerId=%d&AppKey=0x%08x&CameraId=%s&PauseTime=%d&QvCgiVer=0x%04x",
                serverId, appKey, list.c_str(), pauseTime, kQvCgiVer);
}

std::string StreamCameraControlPath(int serverId, uint32_t appKey, int daemonId, std::string_view action,
                                    std::string_view cameraList) {
  const std::string a(action), list(cameraList);
  return Format(
      "/cgi-bin/qvstctr.cgi?ServerId=%d&AppKey=0x%08x&DaemonId=%d&Action=%s&CameraId=%s&QvCgiVer=0x%04x",
      serverId, appKey, daemonId, a.c_str(), list.c_str(), kQvCgiVer);
}

std::string StreamPauseControlPath(int serverId, uint32_t appKey, int daemonId, std::string_view action,
                                   int pauseTime) {
  const std::string a(action);
  return Format(
      "/cgi-bin/qvstctr.cgi?ServerId=%d&AppKey=0x%08x&DaemonId=%d&Action=%s&PauseTime=%d&QvCgiVer=0x%04x",
      serverId, appKey, daemonId, a.c_str(), pauseTime, kQvCgiVer);
}

std::string SystemInfoPath(int serverId) {
  return Format("/cgi-bin/qvsysget.cgi?ServerId=%d&QvCgiVer=0x%04x", serverId, kQvCgiVer);
}

std::string CameraInfoPath(int serverId, int cameraId) {
  return Format("/cgi-bin/qvcamget.cgi?ServerId=%d&CameraId=%d&QvCgiVer=0x%04x", serverId, cameraId, kQvCgiVer);
}

std::string RelayStatePath(int serverId) {
  return Format("/cgi-bin/qvdioget.cgi?ServerId=%d&QvCgiVer=0x%04x", serverId, kQvCgiVer);
}

std::string RelayControlPath(int serverId, unsigned doData) {
  // Only the low byte of doData is sent, so 0x1A5 becomes DoData=0xA5.
  return Format("/cgi-bin/qvdoctr.cgi?ServerId=%d&DoData=0x%02x&QvCgiVer=0x%04x", serverId, doData & 0xFFu,
                kQvCgiVer);
}

std::string PtzInfoPath(int serverId) {
  return Format("/cgi-bin/qvptzget.cgi?ServerId=%d&QvCgiVer=0x%04x", serverId, kQvCgiVer);
}

std::string PtzCommandPath(int serverId, int ptzId, char command, int weight) {
  return Format("/cgi-bin/qvptzctr.cgi?ServerId=%d&PtzId=%d&PtzCmd=%c&Weight=%d&QvCgiVer=0x%04x", serverId,
                ptzId, command, weight, kQvCgiVer);
}

std::string CameraSettingsPath(int serverId, int cameraId, const CameraSettings& s) {
  // Only the two free-text fields are encoded. The numbers are printed directly, with size and
  // quality masked to one byte each.
  const std::string name = EncodeQueryValue(s.camName), save = EncodeQueryValue(s.save);
  return Format(
      "/cgi-admin/qvcamset.cgi?ServerId=%d&CameraId=%d&CamName=%s&Color=%d&Size=0x%02x&Quality=0x%02x&Hue=%d"
      "&Contrast=%d&Saturation=%d&Brightness=%d&Save=%s&QvCgiVer=0x%04x",
      serverId, cameraId, name.c_str(), s.color, s.size & 0xFFu, s.quality & 0xFFu, s.hue, s.contrast,
      s.saturation, s.brightness, save.c_str(), kQvCgiVer);
}

std::string CameraList(uint32_t cameraSet) {
  std::string list;
  for (int i = 0; i < 6; ++i) {
    // Bits 6 and above are skipped; 0x0D (bits 0, 2 and 3) gives "1,3,4".
    if (!(cameraSet & (1u << i))) continue;
    if (!list.empty()) list += ',';
    list += static_cast<char>('1' + i);
  }
  return list;
}

std::string EncodeQueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Only the unreserved characters stay as they are. Every other byte, including each byte of a
    // multi-byte character, becomes %XX in upper-case hex, so "a b&" gives "a%20b%26".
    const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                       u == '-' || u == '_' || u == '.' || u == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

int QueryPath(const RequestTarget& server, std::string path, std::span<char> buffer) {
  // The server's target is copied, so the caller's path field stays untouched.
  RequestTarget target = server;
  target.path = std::move(path);
  return CgiQuery(target, buffer);
}

}  // namespace qv::net
