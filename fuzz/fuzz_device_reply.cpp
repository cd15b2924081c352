// fuzz-libs: mirado_device
// Replies of the video server's device pages: the reply split, the PTZ pages of both
// generations, the relay pages and the camera settings. Nothing may read outside the reply.
#include <cstdint>
#include <string_view>

#include "mirado/device/camera_settings.h"
#include "mirado/device/ptz.h"
#include "mirado/device/relay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace d = qv::device;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const d::HttpReply reply = d::ParseHttpReply(raw);
  if (reply.body.size() > size || reply.status < 0 || reply.status > 999) __builtin_trap();
  const int camera = size ? data[0] % 6 : 0;
  (void)d::ParseNewerPtzPage(reply.status, reply.body, camera, camera);
  (void)d::ParseOlderPtzPage(reply.body, camera);
  (void)d::ParseNewerRelayPage(reply.status, reply.body, camera);
  (void)d::ParseOlderRelayPage(reply.status, reply.body);
  if (const auto s = d::ParseCameraSettings(reply.body); s && (s->size > 0xFF || s->quality > 0xFF)) __builtin_trap();
  return 0;
}
