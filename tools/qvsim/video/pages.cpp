/*
 * Formats the simulated server's information pages as CRLF-terminated key=value lines. Each line
 * is produced by Line from a printf-style format. Fixed values come from VideoOptions and changing
 * ones from DeviceState.
 */
#include "tools/qvsim/video/pages.h"

#include <cstdio>

namespace qvsim {
namespace {

// The text is formatted into a 256-byte buffer, and snprintf truncates anything longer, so a very
// long name gives a shortened line that still ends in CRLF.
std::string Line(const char* format, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, args...);
  return std::string(buf) + "\r\n";
}

}  // namespace

std::string SystemInfoPage(const VideoOptions& o) {
  std::string page = Line("Model=0x%04x", o.model) + Line("KernelVersion=0x%04x", o.kernel);
  // OsType appears only for kernel values of 0x300 and above.
  if (o.kernel >= 0x300) page += Line("OsType=%s", o.osType.c_str());
  page += Line("SupportCameraCount=%d", o.cameras) + Line("SupportDigitalIutputCount=%d", o.inputs) +
          Line("SupportDigitalOutputCount=%d", o.outputs) + Line("MaxDoNo=%d", o.outputs) +
          Line("SupportCameraModel=\"%s\"", o.standard.c_str()) + Line("SerialNo=\"%s\"", o.serial.c_str()) +
          Line("TimeZone=\"%s\"", o.timeZone.c_str());
  return page;
}

std::string CameraInfoPage(const DeviceState& d, int camera) {
  // camera is 1-based here, while CameraNamePage takes a 0-based index.
  const int i = camera - 1;
  return Line("CamName=\"%s\"", d.cameraNames[i].c_str()) + Line("Color=%d", d.color[i]) +
         Line("Size=0x%02x", d.sizeCode[i]) + Line("Quality=0x%02x", d.qualityCode[i]) + Line("Hue=%d", d.hue[i]) +
         Line("Saturation=%d", d.saturation[i]) + Line("Contrast=%d", d.contrast[i]) +
         Line("Brightness=%d", d.brightness[i]);
}

std::string RelayStatePage(const VideoOptions& o, const DeviceState& d) {
  return Line("DiCount=%d", o.inputs) + Line("DiData=0x%02x", 0) + Line("DoCount=%d", o.outputs) +
         Line("DoData=0x%02x", d.relays);
}

std::string PtzInfoPage(const VideoOptions& o) {
  // The vendor id is 1 whenever any bit of ptzMask is set, and 0 otherwise.
  return Line("PtzVenderId=%d", o.ptzMask ? 1 : 0) + Line("PtzInstallFlag=0x%02x", o.ptzMask);
}

std::string ServerNamePage(const VideoOptions& o) { return Line("SVRNAME=\"%s\"", o.serverName.c_str()); }

std::string RightsPage(const VideoOptions& o, Role role) {
  uint32_t entries[8] = {};
  if (role == Role::Root) {
    entries[0] = 0xFF0F;  // all rights on every camera
  } else if (o.userRights.empty()) {
    entries[0] = (static_cast<uint32_t>(o.serverId) << 8) | 0x61;  // view on every camera
    entries[1] = (static_cast<uint32_t>(o.serverId) << 8) | 0x02;  // PTZ on camera 1
  } else {
    // At most eight configured entries are used, each cut to its low 16 bits.
    for (std::size_t k = 0; k < o.userRights.size() && k < 8; ++k) entries[k] = o.userRights[k] & 0xFFFF;
  }
  std::string page;
  // Each line packs two 16-bit entries, the even one in the low half. Root gives
  // PROPERTY0=0x0000ff0f and zeros elsewhere; a user with serverId 3 and no configured rights
  // gives PROPERTY0=0x03020361.
  for (int k = 0; k < 4; ++k) page += Line("PROPERTY%d=0x%08x", k, entries[2 * k] | (entries[2 * k + 1] << 16));
  return page;
}

std::string CameraNamePage(const DeviceState& d, int cameraIndex) {
  return Line("CAMNAME=\"%s\"", d.cameraNames[cameraIndex].c_str());
}

std::string RelayStateAspPage(const VideoOptions& o, const DeviceState& d) {
  // With remoteModule set, the page carries only this error line and no counts.
  if (o.remoteModule) return Line("NvcpCfgFileRead() error");
  return Line("DICOUNT=%d", o.inputs) + Line("DI_DATA=0x%02x", 0) +
         Line("DOCOUNT=%d", o.dioCount >= 0 ? o.dioCount : o.outputs) + Line("DO_DATA=0x%02x", d.relays);
}

std::string DeviceStatePage(const VideoOptions& o, const DeviceState& d) {
  std::string page = Line("DoData=0x%02x", d.relays);
  for (int i = 0; i < o.cameras; ++i) {
    // A zero letter, which is the state before any PTZ command, prints as '-'.
    page += Line("Ptz%d=%c,%d,%d", i + 1, d.ptzLetter[i] ? d.ptzLetter[i] : '-', d.ptzWeight[i], d.ptzCommands[i]);
    page += Line("Camera%d=%s,%d,0x%02x,0x%02x,%d,%d,%d,%d,%s", i + 1, d.cameraNames[i].c_str(), d.color[i],
                 d.sizeCode[i], d.qualityCode[i], d.hue[i], d.contrast[i], d.saturation[i], d.brightness[i],
                 d.saved[i].c_str());
  }
  return page;
}

std::string PtzInfoAspPage(const VideoOptions& o) {
  return Line("PTZINSTCOUNT=%d", o.ptzMask ? 1 : 0) + Line("PTZDEVICEID=%d", 1) +
         Line("PTZINSTFLAG%d=0x%04x", o.serverId, o.ptzMask);
}

}  // namespace qvsim
