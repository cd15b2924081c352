/*
 * Runs the simulated server's HTTP side: Run accepts connections and gives each one its own thread
 * in Serve, which reads and parses the request head, checks any Basic login against the root and
 * ordinary user, and hands the request to Route. Route dispatches by path to the stream
 * (StreamTo), the information pages, the relay, PTZ and camera-setting commands, or stream
 * control. The shared state has separate locks: device_ under deviceMutex_, registered streams
 * under streamsMutex_, client sockets and threads under threadsMutex_, and both logs under
 * logMutex_. Listen must succeed before Run; Stop, from Run's end or the destructor, shuts down
 * every client socket and joins the threads.
 */
#include "tools/qvsim/video/video_server.h"

#include "tools/qvsim/video/control_page.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qvsim {
namespace {

// ReadHead checks this before each read, so a head can end up as much as one 1024-byte read past
// the limit.
constexpr std::size_t kRequestLimit = 8192;

// Turns %XX into the byte that strtol reads from the two hex characters, and '+' into a space;
// every other character is copied as it is.
std::string Decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex(s.substr(i + 1, 2));
      out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// EVP_DecodeBlock writes 3 bytes for every 4 characters, so size + 4 is more than enough. It also
// counts padding as zero bytes: a 4-character input ending in two '=' returns 3 and is cut to 1.
// Text it rejects gives an empty login.
std::string Base64Decode(const std::string& text) {
  std::vector<unsigned char> out(text.size() + 4);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return {};
  std::size_t len = static_cast<std::size_t>(n);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --len;  // padding decodes as zeros
  return std::string(reinterpret_cast<const char*>(out.data()), len);
}

// Reads the request head (up to the empty line); false when it is incomplete after 10 s.
bool ReadHead(int fd, std::string& head) {
  char buf[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0 || head.size() > kRequestLimit) return false;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    head.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// The method is what comes before the first space and the target lies between the first and the
// last space, so a line with a single space is rejected. In the query a later duplicate key
// overwrites the earlier one, and a key without '=' maps to "". The header name must match case
// exactly; 23 is the length of the CRLF plus "Authorization: Basic ". The user name ends at the
// first colon, and a login with no colon becomes a user with an empty password.
bool ParseRequest(const std::string& head, HttpRequest& r) {
  const auto lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  const auto sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return false;
  r.method = line.substr(0, sp1);
  r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const auto q = r.target.find('?');
  r.path = r.target.substr(0, q);
  if (q != std::string::npos) {
    std::string_view rest = std::string_view(r.target).substr(q + 1);
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      const std::string_view pair = rest.substr(0, amp);
      const auto eq = pair.find('=');
      r.query[std::string(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1));
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
  }
  const auto auth = head.find("\r\nAuthorization: Basic ");
  if (auth != std::string::npos) {
    const auto begin = auth + 23;
    const std::string login = Base64Decode(head.substr(begin, head.find("\r\n", begin) - begin));
    const auto colon = login.find(':');
    r.hasLogin = true;
    r.user = login.substr(0, colon);
    r.password = colon == std::string::npos ? "" : login.substr(colon + 1);
  }
  return true;
}

// Only the statuses this server sends get their own reason phrase.
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Error";
  }
}

}  // namespace

// Shared with the stream sender.
bool SendText(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string UnauthorizedReply() {
  const std::string body =
      "<html><head><title>401 Unauthorized</title></head><body><h1>401 Unauthorized</h1>"
      "Authorization Required</body></html>\r\n";
  return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"QuvaSCOPE\"\r\nContent-Type: text/html\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Names beyond the sixth given are ignored, and missing ones become "Camera N". A log file that
// fails to open stays closed, and nothing is written to it.
VideoServer::VideoServer(VideoOptions options) : o_(std::move(options)) {
  for (int i = 0; i < 6; ++i)
    device_.cameraNames[i] = i < static_cast<int>(o_.cameraNames.size()) ? o_.cameraNames[i]
                                                                        : "Camera " + std::to_string(i + 1);
  if (!o_.requestLog.empty()) log_.open(o_.requestLog, std::ios::app);
  if (!o_.rawLog.empty()) rawLog_.open(o_.rawLog, std::ios::app | std::ios::binary);
}

// Stop comes first, so no Serve thread is still using a descriptor when it is closed; a second
// Stop returns at once.
VideoServer::~VideoServer() {
  Stop();
  for (int fd : {listenFd_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

// The pipe is non-blocking, so the signal handler's write cannot block. getsockname reads back the
// port the kernel bound, which is how port 0 turns into a real port number.
bool VideoServer::Listen(std::string& error) {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return error = "cannot create a pipe", false;
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(o_.port));
  if (inet_pton(AF_INET, o_.bind.c_str(), &a.sin_addr) != 1) return error = "not an IPv4 address: " + o_.bind, false;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 32) != 0)
    return error = "cannot listen on " + o_.bind + ":" + std::to_string(o_.port) + ": " + std::strerror(errno), false;
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  return true;
}

// A poll interrupted by a signal (EINTR) is retried. Any byte on the wake pipe ends the loop. Each
// client descriptor is recorded before its thread starts, so Stop can shut it down.
void VideoServer::Run() {
  while (!stopping_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(threadsMutex_);
    clients_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
  Stop();
}

// exchange makes Stop run once. shutdown makes the blocked recv, send or poll calls in Serve
// threads return. The threads are swapped out under the lock but joined after it is released,
// because each Serve takes threadsMutex_ to remove its descriptor and would otherwise never
// finish.
void VideoServer::Stop() {
  if (stopping_.exchange(true)) return;
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threadsMutex_);
    for (int fd : clients_) shutdown(fd, SHUT_RDWR);
    threads.swap(threads_);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

// Without a login the request counts as valid and anonymous. A login must match root or the
// ordinary user, or the reply is 401 even for pages that need no login. /cgi-admin/ pages need
// root, and with --require-login anonymous requests are refused. Afterwards the write side is shut
// and any unread input is drained, waiting at most 200 ms per read, so that closing with unread
// data does not reset the connection before the client has read the reply.
void VideoServer::Serve(int fd) {
  std::string head;
  HttpRequest request;
  if (ReadHead(fd, head) && ParseRequest(head, request)) {
    if (rawLog_.is_open()) {
      std::lock_guard lock(logMutex_);
      // Only the head up to and including the empty line is logged; bytes after it that came in
      // the same read are left out.
      rawLog_ << head.substr(0, head.find("\r\n\r\n") + 4);
      rawLog_.flush();
    }
    Role role = Role::Anonymous;
    bool valid = !request.hasLogin;
    if (request.hasLogin && request.user == "root" && request.password == o_.rootPassword) role = Role::Root, valid = true;
    if (request.hasLogin && request.user == o_.user && request.password == o_.userPassword) role = Role::User, valid = true;
    const bool adminPage = request.path.rfind("/cgi-admin/", 0) == 0;
    if (!valid || (adminPage && role != Role::Root) || (o_.requireLogin && role == Role::Anonymous)) {
      SendText(fd, UnauthorizedReply());
      LogRequest(request, 401);
    } else {
      Route(fd, request, role);
    }
  }
  shutdown(fd, SHUT_WR);
  char drain[512];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 200) > 0 && recv(fd, drain, sizeof drain, 0) > 0) {}
  std::lock_guard lock(threadsMutex_);
  std::erase(clients_, fd);
  close(fd);
}

// One tab-separated line per request, with "-" for the user when there was no login.
void VideoServer::LogRequest(const HttpRequest& request, int status) {
  if (!log_.is_open()) return;
  std::lock_guard lock(logMutex_);
  log_ << request.target << '\t' << (request.hasLogin ? request.user : "-") << '\t' << status << '\n';
  log_.flush();
}

bool VideoServer::ReplyAndLog(int fd, const HttpRequest& request, int status, const std::string& body) {
  LogRequest(request, status);
  return SendText(fd, "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                          "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
}

namespace {

// Base 0 accepts "0x10" as hex and a leading 0 as octal. A missing or empty value gives the
// fallback, and text that is not a number gives 0.
int Number(const HttpRequest& r, const char* key, int fallback = -1) {
  const auto it = r.query.find(key);
  if (it == r.query.end() || it->second.empty()) return fallback;
  return static_cast<int>(std::strtol(it->second.c_str(), nullptr, 0));
}

}  // namespace

// The stream and the page at "/" are handled before deviceMutex_ is taken, so a stream that lasts
// hours holds no lock. The 404 for missing pages and old kernels is checked first and overrides
// every other path, including /qvsim/state. A camera number out of range falls through to the
// final 404.
void VideoServer::Route(int fd, const HttpRequest& r, Role role) {
  const std::string& p = r.path;
  const int camera = Number(r, "CameraId");
  if (p == "/cgi-bin/qvstream.cgi") return StreamTo(fd, r);
  if (p == "/" || p == "/index.html") {
    const std::string page = ControlPage(o_.hostUrl);
    LogRequest(r, 200);
    SendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                     std::to_string(page.size()) + "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n" + page);
    return;
  }
  std::lock_guard lock(deviceMutex_);
  const bool aspPage = p.rfind("/asp-get/", 0) == 0;
  if (std::find(o_.missingPages.begin(), o_.missingPages.end(), p) != o_.missingPages.end() ||
      (aspPage && o_.kernel < 0x300)) {
    // An older Web image: the page is not there.
    ReplyAndLog(fd, r, 404, "Not Found\r\n");
  } else if (p == "/qvsim/state") {
    ReplyAndLog(fd, r, 200, DeviceStatePage(o_, device_));
  } else if (p == "/cgi-bin/qvstctr.cgi") {
    ControlStream(fd, r);
  } else if (p == "/cgi-bin/qvsysget.cgi") {
    ReplyAndLog(fd, r, 200, SystemInfoPage(o_));
  } else if (p == "/cgi-bin/qvcamget.cgi" && camera >= 1 && camera <= o_.cameras) {
    ReplyAndLog(fd, r, 200, CameraInfoPage(device_, camera));
  } else if (p == "/cgi-admin/qvcamset.cgi" && camera >= 1 && camera <= o_.cameras) {
    SetCamera(fd, r);
  } else if (p == "/cgi-bin/qvdioget.cgi") {
    ReplyAndLog(fd, r, 200, RelayStatePage(o_, device_));
  } else if (p == "/cgi-bin/qvdoctr.cgi" && Number(r, "DoData") >= 0) {
    // The mask keeps only existing outputs: with 2 outputs, DoData=7 stores 3.
    device_.relays = static_cast<uint32_t>(Number(r, "DoData")) & ((1u << o_.outputs) - 1);
    ReplyAndLog(fd, r, 200, "OK\r\n");
  } else if (p == "/cgi-bin/qvptzget.cgi") {
    ReplyAndLog(fd, r, 200, PtzInfoPage(o_));
  } else if (p == "/cgi-bin/qvptzctr.cgi" && Number(r, "PtzId") >= 1 && Number(r, "PtzId") <= 6 &&
             r.query.count("PtzCmd") && r.query.at("PtzCmd").size() == 1) {
    // PtzId may be 1-6 whatever the PTZ mask says; Weight defaults to 0, and each accepted command
    // is counted per head.
    const int head = Number(r, "PtzId") - 1;
    device_.ptzLetter[head] = r.query.at("PtzCmd")[0];
    device_.ptzWeight[head] = Number(r, "Weight", 0);
    ++device_.ptzCommands[head];
    ReplyAndLog(fd, r, 200, "OK\r\n");
  } else if (p == "/asp-get/qvsvrget.asp" && o_.kernel >= 0x300) {
    ReplyAndLog(fd, r, 200, ServerNamePage(o_));
  } else if (p == "/asp-get/qvusrget.asp" && o_.kernel >= 0x300) {
    ReplyAndLog(fd, r, 200, RightsPage(o_, role));
  } else if (p == "/asp-get/qvcamget.asp" && Number(r, "PortId") >= 0 && Number(r, "PortId") < o_.cameras) {
    ReplyAndLog(fd, r, 200, CameraNamePage(device_, Number(r, "PortId")));
  } else if (p == "/asp-get/qvdioget.asp") {
    ReplyAndLog(fd, r, 200, RelayStateAspPage(o_, device_));
  } else if (p == "/asp-get/qvptzget.asp") {
    ReplyAndLog(fd, r, 200, PtzInfoAspPage(o_));
  } else if (p == "/asp-get/qvuartget.asp" || p == "/asp-get/qvvocget.asp") {
    ReplyAndLog(fd, r, 200, "MODE=0\r\n");
  } else {
    ReplyAndLog(fd, r, 404, "Not Found\r\n");
  }
}

// Route has already checked that CameraId is within 1 and the camera count, so i is a valid index.
// An absent field keeps its value, except Save, which is cleared when absent.
void VideoServer::SetCamera(int fd, const HttpRequest& r) {
  const int i = Number(r, "CameraId") - 1;
  device_.cameraNames[i] = r.query.count("CamName") ? r.query.at("CamName") : device_.cameraNames[i];
  device_.color[i] = Number(r, "Color", device_.color[i]);
  device_.sizeCode[i] = static_cast<unsigned>(Number(r, "Size", static_cast<int>(device_.sizeCode[i])));
  device_.qualityCode[i] = static_cast<unsigned>(Number(r, "Quality", static_cast<int>(device_.qualityCode[i])));
  device_.hue[i] = Number(r, "Hue", device_.hue[i]);
  device_.contrast[i] = Number(r, "Contrast", device_.contrast[i]);
  device_.saturation[i] = Number(r, "Saturation", device_.saturation[i]);
  device_.brightness[i] = Number(r, "Brightness", device_.brightness[i]);
  device_.saved[i] = r.query.count("Save") ? r.query.at("Save") : "";
  ReplyAndLog(fd, r, 200, "OK\r\n");
}

// Returning a shared pointer keeps the control object alive even if its stream ends and erases it
// from streams_ in the meantime.
std::shared_ptr<StreamControl> VideoServer::FindStream(uint32_t daemonId) {
  std::lock_guard lock(streamsMutex_);
  const auto it = streams_.find(daemonId);
  return it == streams_.end() ? nullptr : it->second;
}

namespace {

// Only the characters '1'-'6' that are within the camera count set bits; every other character is
// skipped.
uint32_t ParseCameraList(const std::string& list, int cameras) {
  uint32_t set = 0;
  for (char c : list)
    if (c >= '1' && c <= '6' && c - '0' <= cameras) set |= 1u << (c - '1');
  return set;
}

}  // namespace

// DaemonId is read by Number, so both "0x1000" and "4096" name the first stream, while AppKey is
// always read as hex and a missing key is 0. An unknown stream or a wrong key gives 404. Add sets
// the listed cameras and Remove clears them: with cameras {1,3}, removing "3" leaves {1}, and an
// empty set makes the stream wait. Any other action, or Set without a PauseTime of 0 or more,
// gives 400.
void VideoServer::ControlStream(int fd, const HttpRequest& r) {
  const auto stream = FindStream(static_cast<uint32_t>(Number(r, "DaemonId")));
  const std::string action = r.query.count("Action") ? r.query.at("Action") : "";
  if (!stream || static_cast<uint32_t>(std::strtoul(r.query.count("AppKey") ? r.query.at("AppKey").c_str() : "",
                                                    nullptr, 16)) != stream->appKey) {
    ReplyAndLog(fd, r, 404, "No such stream\r\n");
    return;
  }
  const uint32_t set = ParseCameraList(r.query.count("CameraId") ? r.query.at("CameraId") : "", o_.cameras);
  if (action == "Add") stream->cameraSet |= set;
  else if (action == "Remove") stream->cameraSet &= ~set;
  else if (action == "Set" && Number(r, "PauseTime") >= 0) stream->pause = Number(r, "PauseTime");
  else return (void)ReplyAndLog(fd, r, 400, "Bad Action\r\n");
  ReplyAndLog(fd, r, 200, "OK\r\n");
}

}  // namespace qvsim
