// Ctrl-C for player-cli's long commands: while an InterruptGuard lives, SIGINT only sets a
// flag that the command polls (a search cancels, a playback stops), so the command can end
// cleanly and report what it did.
#pragma once

#include <atomic>
#include <csignal>

namespace qv::player::cli {

inline std::atomic<bool>& Interrupted() {
  static std::atomic<bool> flag{false};
  return flag;
}

class InterruptGuard {
 public:
  InterruptGuard() {
    Interrupted() = false;
    struct sigaction sa {};
    sa.sa_handler = [](int) { Interrupted() = true; };
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &old_);
  }
  ~InterruptGuard() { ::sigaction(SIGINT, &old_, nullptr); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction old_ {};
};

}  // namespace qv::player::cli
