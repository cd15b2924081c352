// The text replies of the simulated video server's information pages: one "key=value" pair per
// line, as the client searches them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/qvsim/video/video_options.h"

namespace qvsim {

enum class Role { Anonymous, User, Root };

// What the simulator keeps changing while it runs.
struct DeviceState {
  uint32_t relays = 0;                                   // DoData bits
  std::string cameraNames[6];
  int color[6] = {1, 1, 1, 1, 1, 1};
  unsigned sizeCode[6] = {2, 2, 2, 2, 2, 2};
  unsigned qualityCode[6] = {5, 5, 5, 5, 5, 5};
  int hue[6] = {}, contrast[6] = {}, saturation[6] = {}, brightness[6] = {};
  // Per PTZ head (PtzId 1-6): the last command letter and weight, and the commands received.
  char ptzLetter[6] = {};
  int ptzWeight[6] = {};
  int ptzCommands[6] = {};
  std::string saved[6];  // "Save=" of the last camera-settings write, "" before one
};

// The simulator's own page "/qvsim/state": what the commands changed, for tests.
std::string DeviceStatePage(const VideoOptions& o, const DeviceState& d);

std::string SystemInfoPage(const VideoOptions& o);
std::string CameraInfoPage(const DeviceState& d, int camera);  // camera 1-6
std::string RelayStatePage(const VideoOptions& o, const DeviceState& d);
std::string PtzInfoPage(const VideoOptions& o);
std::string ServerNamePage(const VideoOptions& o);
std::string RightsPage(const VideoOptions& o, Role role);
std::string CameraNamePage(const DeviceState& d, int cameraIndex);  // 0-5
std::string RelayStateAspPage(const VideoOptions& o, const DeviceState& d);
std::string PtzInfoAspPage(const VideoOptions& o);

}  // namespace qvsim
