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

namespace qv::host {

// One picture message: its head (kind, camera, painting info) and the JPEG, written as one
// WebSocket message from the two buffers without joining them.
struct PictureFrame {
  std::vector<uint8_t> head;
  std::vector<uint8_t> jpeg;
};

class Outbox {
 public:
  virtual ~Outbox() = default;
  // A message that must arrive (results, questions, tones). Kept in order.
  virtual void SendText(std::string text) = 0;
  // The newest state: replaces a state not yet written.
  virtual void SendState(std::string text) = 0;
  // The newest picture of camera 1-6: replaces that camera's picture not yet written.
  virtual void SendPicture(int camera, std::shared_ptr<const PictureFrame> picture) = 0;
  // Ends the connection (the control is gone or the page misbehaved).
  virtual void Close() = 0;
  // Runs `work` on the outbox's own (network) thread, now or after `delay`. Work posted after
  // the network loop stopped never runs.
  virtual void Dispatch(std::function<void()> work, std::chrono::milliseconds delay = {}) = 0;
};

}  // namespace qv::host
