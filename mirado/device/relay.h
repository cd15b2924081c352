// Relay outputs ("DO") and the alarm beep: reading the outputs' state from either server
// generation, switching one off by hand, and the automatic control that every displayed frame
// runs after the recording decision: outputs and beep switched on by their alarm conditions or
// by a camera's alarm, held for their hold time, and the set-relays request sent only when the
// wanted outputs change.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirado/device/device_link.h"
#include "mirado/record/condition.h"

namespace qv::device {

inline constexpr int kMaxOutputs = 6;
// The control mask: bit i - 1 allows output i, this bit the beep.
inline constexpr uint32_t kMaskBeepBit = 1u << 6;
inline constexpr uint32_t kMaskRelayBits = 0x3F;

// The status texts of the server status bar.
inline constexpr std::string_view kRelayIdleText = "DO STATUS";
inline constexpr std::string_view kBeepOnText = "<BEEP ACT!>";
inline constexpr std::string_view kBeepIdleText = "BEEP STATUS";

// The pane messages of the host window (WM_USER + 1): wParam 7 the relay text, wParam 6 the
// beep with lParam 16 (on) or 8 (off).
inline constexpr int kPaneRelay = 7;
inline constexpr int kPaneBeep = 6;
inline constexpr int kBeepOnCode = 16;
inline constexpr int kBeepOffCode = 8;

// The result of reading the relay page: the output bits, or the message that says why not.
struct RelayRead {
  std::optional<uint32_t> bits;
  std::string message;
};

// Reads "/asp-get/qvdioget.asp" of a newer server; `status` is the reply's, `outputCount` the
// system information's "MaxDoNo". Pure function over outside input.
RelayRead ParseNewerRelayPage(int status, std::string_view body, int outputCount);
// Reads "/cgi-bin/qvdioget.cgi" of an older server. Pure function over outside input.
RelayRead ParseOlderRelayPage(int status, std::string_view body);

// The current output bits (before a manual change); failures are shown. Any thread.
std::optional<uint32_t> ReadRelayState(const DeviceServer& server);
// Sends the set-relays request with `bits` (low 8 bits); true when a reply came.
bool SetRelays(const DeviceServer& server, uint32_t bits);
// Switches output `output` (1-6) off by hand: reads the state and sends it with that bit
// cleared. 0, or -1 when the state could not be read or the request failed.
int ReleaseRelay(const DeviceServer& server, int output);

// The settings the automatic control works with (the relay and beep pages, the mask dialog).
struct AlarmSettings {
  uint32_t controlMask = 0;                 // kMaskRelayBits and kMaskBeepBit
  std::array<int, kMaxOutputs> holdSeconds{};  // "Post-Alarm:" of each output, seconds
  std::array<std::vector<record::CQvCondition>, kMaxOutputs> relayConditions;
  int beepHoldSeconds = 0;
  std::vector<record::CQvCondition> beepConditions;
};

// What the automatic control tells its owner; each callback runs on the evaluating thread and
// must not block for long.
struct AlarmHooks {
  std::function<void(int pane, std::string text, int code)> pane;  // the WM_USER + 1 pane updates
  std::function<void()> beep;                                      // one tone is due
  std::function<void(uint32_t bits)> setRelays;                    // the set-relays request
};

// The automatic control of one session. Hold times run on the clock passed in (milliseconds of
// a steady clock): an output stays on until `holdSeconds` after the frame that last switched it
// on. Evaluate* run on the thread that handles frames; the setters and getters on any thread.
class CAlarmControl {
 public:
  // `outputCount`: the server's relay outputs ("MaxDoNo").
  CAlarmControl(int outputCount, AlarmHooks hooks);

  void SetSettings(AlarmSettings settings);
  AlarmSettings settings() const;
  // Bit i - 1 set when the server reports output i.
  void SetCapability(uint32_t mask) { capability_ = mask; }

  // One frame (its 60-byte header) at local time `now` and steady time `nowMs`; `cameraAlarm`
  // when any camera window reports an alarm. Sends at most one set-relays request, and none
  // when the active outputs did not change.
  void EvaluateRelays(const uint8_t* header, const std::tm& now, int64_t nowMs, bool cameraAlarm);
  void EvaluateBeep(const uint8_t* header, const std::tm& now, int64_t nowMs, bool cameraAlarm);

  uint32_t activeMask() const;
  uint32_t lastSentMask() const;
  std::string relayText() const;
  bool beepOn() const;

 private:
  struct Output {
    bool on = false;
    int64_t holdUntilMs = 0;
  };

  const int outputCount_;
  AlarmHooks hooks_;
  std::atomic<uint32_t> capability_{0};
  mutable std::mutex mutex_;
  AlarmSettings settings_;
  std::array<Output, kMaxOutputs> outputs_{};
  Output beep_{};
  uint32_t active_ = 0;
  uint32_t lastSent_ = 0;
  std::string relayText_{kRelayIdleText};
  bool beepShown_ = false;
};

}  // namespace qv::device
