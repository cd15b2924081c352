// Where a control's messages go on their way to its page. The WebSocket session implements it;
// every call is non-blocking and safe from any thread, so the control's threads never wait for
// a slow browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mirado/control/face_picture.h"

namespace qv::host {

// One picture message: its head (kind, camera, painting info) and the JPEG, written as one
// WebSocket message straight from the session's frame buffer (and the picture's own copy of its
// frame header) without joining them. The outbox releases the picture's frame buffer once the
// message is written or dropped.
struct PictureFrame {
  std::vector<uint8_t> head;
  control::FacePicture picture;
};

class Outbox {
 public:
  virtual ~Outbox() = default;
  // A message that must arrive (results, questions, tones). Kept in order.
  virtual void SendText(std::string text) = 0;
  // The newest state: replaces a state not yet written.
  virtual void SendState(std::string text) = 0;
  // The newest picture of camera 1-6: replaces that camera's picture not yet written. The
  // outbox owns the frame's contents until it drops its reference: it releases the picture
  // when written, replaced or dropped with the connection.
  virtual void SendPicture(int camera, std::shared_ptr<PictureFrame> picture) = 0;
  // Ends the connection (the control is gone or the page misbehaved).
  virtual void Close() = 0;
  // Runs `work` on the outbox's own (network) thread, now or after `delay`. Work posted after
  // the network loop stopped never runs.
  virtual void Dispatch(std::function<void()> work, std::chrono::milliseconds delay = {}) = 0;
};

}  // namespace qv::host
