// The polling wait of the tests: for a state that another thread or process reaches.
#pragma once

#include <chrono>
#include <thread>

namespace qv::test {

// Polls `pred` every 5 ms until it holds (true) or `limit` has passed (false). The limit only
// ends a test that is stuck; no test measures time with it.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(8000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace qv::test
