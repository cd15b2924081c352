// The settings of one simulated video server, from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvsim {

struct VideoOptions {
  std::string bind = "127.0.0.1";
  int port = 8080;                 // 0: any free port (the one taken is printed)
  int cameras = 4;                 // 1-6
  int serverId = 0;                // the module number the rights entries name
  int tableMode = 1;               // JPEG table mode of the stream, 0-3
  std::string osType = "LINUX";    // "OsType=" of the system page; selects the receiver's rule
  unsigned kernel = 0x300;         // "KernelVersion="
  unsigned model = 0x0104;         // "Model=" and the frame header's device code
  std::string standard = "NTSC";   // "SupportCameraModel=": NTSC or PAL
  int size = -1;                   // picture size index b; -1: 352x240 (NTSC) / 352x288
  int quality = 1;                 // quantisation factor q
  double fps = 15;                 // pictures per second of the whole stream
  bool unpaced = false;            // send as fast as the client reads
  int cache = 0;                   // pre-encoded pictures per camera, reused in turn (0: draw each)
  std::string rootPassword = "root";
  std::string user = "guest";      // the ordinary user
  std::string userPassword = "guest";
  bool requireLogin = false;       // every page needs a valid login, not only /cgi-admin/
  std::vector<unsigned> userRights;  // 16-bit rights entries of the ordinary user
  std::string streamKey = "QUVA2003";
  std::string serial = "00:1E:2F:3A:4B:5C";
  std::string timeZone = "GMT+09";
  std::string serverName = "QvSim";
  std::vector<std::string> cameraNames;  // empty: "Camera 1" ...
  int inputs = 4;
  int outputs = 2;
  unsigned ptzMask = 0x1;          // cameras with a PTZ head, bit 0 = camera 1
  std::vector<std::string> missingPages;  // paths answered 404 (a server with an older Web image)
  bool remoteModule = false;       // "/asp-get/qvdioget.asp" says the module is not built in
  int dioCount = -1;               // "DOCOUNT=" of the relay page; -1: the output count
  std::string fault;               // close-mid-picture, stall, garbage, unauthorized, bad-part-header, oversize
  int faultAfter = 3;              // the fault replaces this picture of a stream (counted from 1)
  int faultCount = 1;              // number of stream connections that get it (0: every one)
  int firstDelayMs = 0;            // pause before the first picture of every stream
  std::string requestLog;          // file: one line per request received
  std::string rawLog;              // file: the head of every request, byte for byte
  std::string dumpDir;             // folder: every picture sent, as the plain JPEG encoded
  std::string hostUrl;             // control host whose ovalink.js the page at "/" loads
};

}  // namespace qvsim
