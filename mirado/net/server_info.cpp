/*
 * Gathers what a video server reports before a session starts. QueryServerInfo checks the address
 * and may first test the connection. It then sends the system information query with the stored
 * login, or with the login written in the address, and on a 401 hands over to LoginRounds, which
 * asks the user again. ParseSystem turns a 200 reply into ServerInfo. On kernels 0x300 and above,
 * ReadRights and ReadServerName then make page queries with the login that finally worked.
 * Messages go to the NetUi, and each failure returns an Error with code -1.
 */
#include "mirado/net/server_info.h"

#include <cstdio>
#include <vector>

#include "common/log.h"
#include "mirado/net/cgi_paths.h"
#include "mirado/net/host_spec.h"
#include "mirado/net/http.h"
#include "mirado/net/kv_reply.h"
#include "mirado/net/messages.h"

namespace qv::net {
namespace {

// Size of the reply buffer that each system, rights, server-name and camera-name query receives
// into.
constexpr std::size_t kReplyBuffer = 1024;
constexpr int kLoginRounds = 5;

// printf-style formatting into a buffer 1200 bytes longer than the format. Longer output is cut to
// the buffer size minus the terminator, and an encoding error from snprintf gives an empty string.
template <class... Args>
std::string Format(std::string_view format, Args... args) {
  std::vector<char> buf(format.size() + 1200);
  const std::string f(format);
  const int n = std::snprintf(buf.data(), buf.size(), f.c_str(), args...);
  return std::string(buf.data(), n < 0 ? 0 : std::min(static_cast<std::size_t>(n), buf.size() - 1));
}

Error Fail(std::string why) { return MakeError(-1, std::move(why)); }

// One system information query with `login`: the reply, or nullopt when it failed.
std::optional<std::string> QuerySystem(const HostSpec& host, const ServerQuery& q, const Login& login) {
  std::vector<char> buf(kReplyBuffer);
  const int n = CgiQuery(RequestTarget{host.host, host.port, SystemInfoPath(q.serverIndex), login.user, login.password}, buf);
  if (n < 1) return std::nullopt;
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

// The login rounds after a 401: the reply with status 200, or an error (message shown).
Result<std::string> LoginRounds(const HostSpec& host, const ServerQuery& q, ServerQueryResult& r, NetUi& ui) {
  // Each round stores the answer in r.login before querying, so the caller gets the login that was
  // last tried. A query that gets no reply at all ends the rounds without showing a message.
  for (int round = 1; round <= kLoginRounds; ++round) {
    auto answer = ui.AskLogin(q.serverAddress, r.login.user);
    if (!answer) {
      ui.ShowMessage(msg::kAuthenticationFailed);
      return Fail("login dismissed");
    }
    r.login.user = answer->user;
    r.login.password = answer->password;
    // Only an answer marked remember is kept. A later round that is not marked leaves the earlier
    // remembered answer in place.
    if (answer->remember) r.toRemember = *answer;
    auto reply = QuerySystem(host, q, r.login);
    if (!reply) return Fail("system information query failed");
    if (ReplyStatus(*reply) == 200) return *reply;
    // Intermediate refusals show the invalid-id message and ask again. The fifth refusal shows the
    // authentication-failed message instead and gives up.
    if (round == kLoginRounds) {
      ui.ShowMessage(msg::kAuthenticationFailed);
      return Fail("login refused " + std::to_string(kLoginRounds) + " times");
    }
    ui.ShowMessage(msg::kInvalidIdOrPassword);
  }
  return Fail("login refused");
}

void ParseSystem(std::string_view reply, ServerInfo& info) {
  // Dereferenced without a check because QueryServerInfo rejects replies lacking "Model=" before
  // calling here. Every other field falls back to 0 or an empty string.
  info.model = *ReadNumber(reply, "Model=");
  info.kernelVersion = ReadNumber(reply, "KernelVersion=").value_or(0);
  // osType is read only from newer kernels, so on older ones it keeps whatever value it had.
  if (info.kernelVersion >= kNewerKernel) info.osType = ReadLine(reply, "OsType=", 16).value_or("");
  info.cameraCount = static_cast<int>(ReadNumber(reply, "SupportCameraCount=").value_or(0));
  info.inputCount = static_cast<int>(ReadNumber(reply, "SupportDigitalIutputCount=").value_or(0));
  info.outputCount = static_cast<int>(ReadNumber(reply, "SupportDigitalOutputCount=").value_or(0));
  info.videoStandard = ReadQuoted(reply, "SupportCameraModel=", QuoteEnd::QuoteCrLf, 4).value_or("");
  info.serialNumber = ReadQuoted(reply, "SerialNo=", QuoteEnd::QuoteCrLf, 17).value_or("");
  // A serial number shorter than 17 characters yields an empty server id.
  info.serverId = ServerIdFromSerial(info.serialNumber);
  info.timeZone = ReadQuoted(reply, "TimeZone=", QuoteEnd::QuoteCrLf, 7).value_or("");
}

void ReadRights(const ServerQuery& q, const Login& login, ServerInfo& info, NetUi& ui) {
  // Older kernels have no rights page. root gets all four rights on all six cameras, and any other
  // login gets view and ptz only.
  if (info.kernelVersion < kNewerKernel) {
    info.rights = info.rootLogin ? CameraRights{kAllCameras, kAllCameras, kAllCameras, kAllCameras}
                                 : CameraRights{kAllCameras, kAllCameras, 0, 0};
    return;
  }
  std::vector<char> buf(kReplyBuffer);
  const PageReply reply = PageQuery({q.serverAddress, login.user, login.password}, "/asp-get/qvusrget.asp", buf, ui);
  // A non-200 status only shows the upgrade message. The PROPERTY values are still read from
  // whatever text the reply holds, and each missing one counts as 0.
  if (reply.status != 200) ui.ShowMessage(msg::kUpgradeUsrGet);
  const std::string_view text(buf.data(), reply.length);
  uint32_t property[4] = {};
  for (int k = 0; k < 4; ++k)
    property[k] = ReadNumber(text, "PROPERTY" + std::to_string(k) + "=").value_or(0);
  info.rights = DecodeRights(property, q.serverIndex);
}

void ReadServerName(const ServerQuery& q, const Login& login, ServerInfo& info, NetUi& ui) {
  // Older kernels and non-200 replies keep the default server name "QuvaSCOPE".
  if (info.kernelVersion < kNewerKernel) return;
  std::vector<char> buf(kReplyBuffer);
  const PageReply reply = PageQuery({q.serverAddress, login.user, login.password}, "/asp-get/qvsvrget.asp", buf, ui);
  if (reply.status != 200) return;
  auto name = ReadQuoted(std::string_view(buf.data(), reply.length), "SVRNAME=", QuoteEnd::Quote, 128);
  if (!name) ui.ShowMessage(msg::kUpgradeSvrGet);
  else info.serverName = *name;
}

}  // namespace

Result<ServerQueryResult> QueryServerInfo(const ServerQuery& q, const Login& stored, NetUi& ui) {
  if (q.serverAddress.empty()) {
    ui.ShowMessage(msg::kNoIpAddress);
    return Fail("no server address");
  }
  auto host = ParseHostSpec(q.serverAddress);
  if (!host) {
    ui.ShowMessage(msg::kParsingUrl);
    return Fail(host.error().message);
  }
  ServerQueryResult r;
  r.login = stored;
  // A user or password in the address replaces both fields of the stored login, even when only one
  // of them is given.
  if (!host->user.empty() || !host->password.empty()) r.login.user = host->user, r.login.password = host->password;
  // Only 1 to 9,999 ms triggers the connection test. The probe socket is closed again when it
  // leaves this scope.
  if (q.connectTestMs >= 1 && q.connectTestMs <= 9999) {
    auto probe = ConnectWithTimeout(host->host, host->port, q.connectTestMs);
    if (!probe) return Fail(probe.error().message);
  }
  auto reply = QuerySystem(*host, q, r.login);
  if (!reply) return Fail("no answer to the system information query from " + q.serverAddress);
  const int status = ReplyStatus(*reply);
  if (status == 401) {
    auto again = LoginRounds(*host, q, r, ui);
    if (!again) return again.error();
    reply = std::move(*again);
  } else if (status != 200) {
    ui.ShowMessage(Format(msg::kHttpErrorCode, status));
    return Fail("HTTP status " + std::to_string(status));
  }
  // A 200 reply without a model is not system information. The message shows the server index and
  // the reply text.
  if (!ReadNumber(*reply, "Model=")) {
    ui.ShowMessage(Format(msg::kCgiFailed, q.serverIndex, reply->c_str()));
    return Fail("the system information has no model");
  }
  ServerInfo& info = r.info;
  ParseSystem(*reply, info);
  info.loggedIn = !r.login.user.empty();
  // rootLogin must be set before ReadRights, which grants older-kernel root logins every right.
  info.rootLogin = r.login.user == "root";
  // Six cameras is the most the six-bit masks of CameraRights can hold.
  if (info.cameraCount < 1 || info.cameraCount > 6) {
    ui.ShowMessage(Format(msg::kMaxCamera, info.cameraCount));
    return Fail("camera count " + std::to_string(info.cameraCount));
  }
  ReadRights(q, r.login, info, ui);
  ReadServerName(q, r.login, info, ui);
  return r;
}

CameraRights DecodeRights(const uint32_t (&property)[4], int serverIndex) {
  // A value of 0xFF in bits 8 to 15 of PROPERTY0 grants every right on every camera, regardless of
  // serverIndex.
  if ((property[0] & 0xFF00u) == 0xFF00u) return {kAllCameras, kAllCameras, kAllCameras, kAllCameras};
  CameraRights r;
  for (int e = 0; e < 8; ++e) {
    // Each property value holds two 16-bit entries, low half first. Entry e comes from
    // property[e/2], and odd e takes the high half. Bits 8 to 15 give the server, bits 4 to 7 the
    // camera, and bits 0 to 3 the rights. For example, entry 0x0123 with serverIndex 1 gives
    // camera 2 (mask 0x4) with view and ptz.
    const uint32_t entry = (property[e / 2] >> (e % 2 ? 16 : 0)) & 0xFFFFu;
    if (static_cast<int>(entry >> 8) != serverIndex) continue;
    const uint32_t camera = (entry >> 4) & 0xF;
    // A camera field of 6 or more applies the rights to all cameras.
    const uint32_t cams = camera >= 6 ? kAllCameras : 1u << camera;
    if (entry & 1) r.view |= cams;
    if (entry & 2) r.ptz |= cams;
    if (entry & 4) r.relay |= cams;
    if (entry & 8) r.fourth |= cams;
  }
  return r;
}

std::string ServerIdFromSerial(std::string_view s) {
  if (s.size() < 17) return {};
  // Takes the characters at indexes 9 and 10, 12 and 13, and 15 and 16, skipping indexes 11 and
  // 14. For example, "ABCDEFGHIJK-LM-NO" becomes "JKLMNO".
  return {s[9], s[10], s[12], s[13], s[15], s[16]};
}

std::string QueryCameraName(const std::string& serverAddress, const Login& login, int serverIndex, int cameraIndex,
                            uint32_t kernelVersion, NetUi& ui) {
  // Older kernels number cameras from 1. The newer-kernel fallback "CAM i" numbers from 0.
  if (kernelVersion < kNewerKernel) return "Camera " + std::to_string(cameraIndex + 1);
  std::string name = "CAM " + std::to_string(cameraIndex);
  std::vector<char> buf(kReplyBuffer);
  const std::string path = Format(std::string_view("/asp-get/qvcamget.asp?QvModId=%d&PortId=%d"), serverIndex, cameraIndex);
  const PageReply reply = PageQuery({serverAddress, login.user, login.password}, path, buf, ui);
  if (reply.status != 200) return name;
  auto found = ReadQuoted(std::string_view(buf.data(), reply.length), "CAMNAME=", QuoteEnd::Quote, 128);
  // A 200 page without "CAMNAME=" shows the upgrade message and keeps the fallback name.
  if (!found) ui.ShowMessage(msg::kUpgradeCamGet);
  return found.value_or(name);
}

}  // namespace qv::net
