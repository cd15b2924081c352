/*
 * Reads and sets the relay outputs, and runs the automatic relay and beep control. ReadRelayState
 * parses either server generation's relay page, shows any refusal message and returns the bits;
 * ReleaseRelay reads those bits and sends them back with one cleared. CAlarmControl keeps its
 * settings, the per-output hold state and the last sent mask under one mutex. Each Evaluate call
 * works out the new state under the lock and releases it before any hook is called.
 */
#include "mirado/device/relay.h"

#include <cstdio>

#include "mirado/device/device_messages.h"
#include "mirado/net/cgi_paths.h"

namespace qv::device {
namespace {

RelayRead Refuse(std::string_view message) { return {std::nullopt, std::string(message)}; }

// The format is filled with the system information's count first, then the page's count.
std::string CountMismatch(int system, int page) {
  char text[160];
  std::snprintf(text, sizeof text, std::string(msg::kDoCountInconsistent).c_str(), system, page);
  return text;
}

}  // namespace

RelayRead ParseNewerRelayPage(int status, std::string_view body, int outputCount) {
  if (status == 401) return Refuse(msg::kLoginChanged);
  if (status == 400 || status == 404) return Refuse(msg::kDioPageMissing);
  if (status != 200) return Refuse(msg::kDioPageFailed);
  // The marker is checked before any count, so a module that is not built in never reaches the
  // count check.
  if (body.find(msg::kNotBuiltInMarker) != std::string_view::npos) return Refuse(msg::kRelayNotBuiltIn);
  const auto count = ReplyNumber(body, "DOCOUNT=");
  if (!count) return Refuse(msg::kDoCountBad);
  // DOCOUNT must equal MaxDoNo exactly; e.g. 4 from the system information and 6 from the page are
  // refused with both numbers in the message.
  if (*count != outputCount) return Refuse(CountMismatch(outputCount, static_cast<int>(*count)));
  const auto bits = ReplyNumber(body, "DO_DATA=");
  if (!bits) return Refuse(msg::kDoDataBad);
  return {static_cast<uint32_t>(*bits), {}};
}

RelayRead ParseOlderRelayPage(int status, std::string_view body) {
  // An older page's failures carry no message, so ReadRelayState shows nothing for them.
  if (status != 200) return {};
  const auto bits = ReplyNumber(body, "DoData=");
  if (!bits) return {};
  return {static_cast<uint32_t>(*bits), {}};
}

std::optional<uint32_t> ReadRelayState(const DeviceServer& server) {
  RelayRead read;
  if (server.newer()) {
    char path[64];
    std::snprintf(path, sizeof path, "/asp-get/qvdioget.asp?QvModId=%d", server.moduleNumber);
    const auto page = server.Get(path);
    // No reply becomes status 0, which shows the connection-failed message.
    read = ParseNewerRelayPage(page ? page->status : 0, page ? page->body : "", server.outputCount);
  } else {
    const auto page = server.Get(net::RelayStatePath(server.moduleNumber));
    if (!page) return std::nullopt;
    read = ParseOlderRelayPage(page->status, page->body);
  }
  if (!read.message.empty()) server.Show(read.message);
  return read.bits;
}

bool SetRelays(const DeviceServer& server, uint32_t bits) {
  return server.Get(net::RelayControlPath(server.moduleNumber, bits & 0xFFu)).has_value();
}

int ReleaseRelay(const DeviceServer& server, int output) {
  if (output < 1 || output > kMaxOutputs) return -1;
  const auto bits = ReadRelayState(server);
  if (!bits) return -1;
  // Clears only the chosen output's bit, e.g. bits 1011 with output 2 sends 1001.
  return SetRelays(server, *bits & ~(1u << (output - 1))) ? 0 : -1;
}

CAlarmControl::CAlarmControl(int outputCount, AlarmHooks hooks) : outputCount_(outputCount), hooks_(std::move(hooks)) {}

void CAlarmControl::SetSettings(AlarmSettings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

AlarmSettings CAlarmControl::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void CAlarmControl::EvaluateRelays(const uint8_t* header, const std::tm& now, int64_t nowMs, bool cameraAlarm) {
  std::unique_lock lock(mutex_);
  uint32_t active = 0;
  std::string text;
  // Never more than the six outputs the state arrays hold.
  const int count = outputCount_ < kMaxOutputs ? outputCount_ : kMaxOutputs;
  for (int i = 0; i < count; ++i) {
    const uint32_t bit = 1u << i;
    // An output that is masked off or not reported by the server is skipped entirely; its hold
    // state stays as it was.
    if (!(settings_.controlMask & bit) || !(capability_ & bit)) continue;
    Output& o = outputs_[static_cast<std::size_t>(i)];
    // Within its hold time an output stays active without its conditions being checked, and the
    // hold is not extended.
    if (o.on && nowMs < o.holdUntilMs) {
      active |= bit;
    } else if (cameraAlarm || record::Matches(settings_.relayConditions[static_cast<std::size_t>(i)], header, now)) {
      active |= bit;
      o.on = true;
      o.holdUntilMs = nowMs + int64_t{settings_.holdSeconds[static_cast<std::size_t>(i)]} * 1000;
    } else {
      o.on = false;
      continue;
    }
    char part[16];
    std::snprintf(part, sizeof part, "DO%d ACT", i + 1);
    // The relay text lists each active output, e.g. outputs 1 and 3 give "DO1 ACT DO3 ACT".
    text += (text.empty() ? "" : " ") + std::string(part);
  }
  if (text.empty()) text = kRelayIdleText;
  active_ = active;
  const bool textChanged = text != relayText_;
  relayText_ = text;
  // The initial last sent mask is 0, so frames with every output off send nothing until some
  // output has been on.
  const bool send = active != lastSent_;
  if (send) lastSent_ = active;
  // The mutex is released before the hooks run, so a hook may call the getters, which lock the
  // same non-recursive mutex.
  lock.unlock();
  if (textChanged && hooks_.pane) hooks_.pane(kPaneRelay, text, 0);
  if (send && hooks_.setRelays) hooks_.setRelays(active);
}

void CAlarmControl::EvaluateBeep(const uint8_t* header, const std::tm& now, int64_t nowMs, bool cameraAlarm) {
  std::unique_lock lock(mutex_);
  // With the beep bit masked off, neither the beep's state nor its pane changes.
  if (!(settings_.controlMask & kMaskBeepBit)) return;
  bool on = beep_.on && nowMs < beep_.holdUntilMs;
  if (!on && (cameraAlarm || record::Matches(settings_.beepConditions, header, now))) {
    on = true;
    beep_.holdUntilMs = nowMs + int64_t{settings_.beepHoldSeconds} * 1000;
  }
  beep_.on = on;
  const bool changed = on != beepShown_;
  beepShown_ = on;
  lock.unlock();
  if (changed && hooks_.pane)
    hooks_.pane(kPaneBeep, std::string(on ? kBeepOnText : kBeepIdleText), on ? kBeepOnCode : kBeepOffCode);
  // The tone hook runs on every evaluated frame while the beep is on, not only when it switches
  // on.
  if (on && hooks_.beep) hooks_.beep();
}

uint32_t CAlarmControl::activeMask() const {
  std::lock_guard lock(mutex_);
  return active_;
}

uint32_t CAlarmControl::lastSentMask() const {
  std::lock_guard lock(mutex_);
  return lastSent_;
}

std::string CAlarmControl::relayText() const {
  std::lock_guard lock(mutex_);
  return relayText_;
}

bool CAlarmControl::beepOn() const {
  std::lock_guard lock(mutex_);
  return beepShown_;
}

}  // namespace qv::device
