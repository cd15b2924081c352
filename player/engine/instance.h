// What the player does before its windows exist: one copy per user, and the title bar.
//
// Threads: any.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv::player::engine {

// Held for the life of the player: a second copy cannot take it.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

// Takes the player's single-instance lock. Error 1 with "Another Mirado Player is now
// running !" when another player holds it (show it and exit); -1 when the lock file cannot be
// used (the text says why).
Result<std::unique_ptr<InstanceLock>> AcquireInstance();

// "Mirado Player".
std::string ProductName();

// The main window's title for a build of `buildDate` in the compiler's __DATE__ form
// ("Aug 31 2004"): "Mirado Player  (4.00.04.040831)". An unreadable date gives 000000.
std::string WindowTitleForBuild(std::string_view buildDate);

}  // namespace qv::player::engine
