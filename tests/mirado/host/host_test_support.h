// Helpers shared by the host's tests.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "common/platform/temp_home.h"

namespace qv::host::test {

// Polls `pred` every 5 ms until it holds (true) or `limit` has passed (false). The limit only
// ends a test that is stuck; no test measures time with it.
template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A folder of its own under the temporary folder, removed with its content when it goes.
using platform::test::TempFolder;

}  // namespace qv::host::test
