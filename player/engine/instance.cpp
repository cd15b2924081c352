/*
 * Takes the single-instance lock and builds the main window's title from a compiler build date.
 * AcquireInstance wraps the platform lock from AcquirePlayerInstance in HeldLock, so callers hold
 * it only through the abstract InstanceLock.
 */
#include "player/engine/instance.h"

#include <array>
#include <cstdio>

#include "player/app/startup.h"

namespace qv::player::engine {
namespace {

// Owns the platform lock by value, so the lock lives exactly as long as the returned InstanceLock.
class HeldLock final : public InstanceLock {
 public:
  explicit HeldLock(platform::SingleInstanceLock lock) : lock_(std::move(lock)) {}

 private:
  platform::SingleInstanceLock lock_;
};

}  // namespace

Result<std::unique_ptr<InstanceLock>> AcquireInstance() {
  auto lock = AcquirePlayerInstance();
  if (!lock) return lock.error();
  return std::unique_ptr<InstanceLock>(std::make_unique<HeldLock>(std::move(*lock)));
}

std::string ProductName() { return qv::player::ProductName(); }

std::string WindowTitleForBuild(std::string_view buildDate) {
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string date(buildDate);
  char month[4] = {};
  int day = 0, year = 0;
  int monthNumber = 0;
  // "Aug 31 2004" scans as month "Aug", day 31 and year 2004, and matching kMonths gives
  // monthNumber 8.
  if (std::sscanf(date.c_str(), "%3s %d %d", month, &day, &year) == 3)
    for (std::size_t i = 0; i < kMonths.size(); ++i)
      if (std::string_view(month) == kMonths[i]) monthNumber = static_cast<int>(i) + 1;
  // An unknown month or a failed scan leaves monthNumber 0, and day and year are zeroed too, so
  // WindowTitle gets all zeros instead of a partial date.
  if (monthNumber == 0) day = year = 0;
  return WindowTitle(ProductName(), year, monthNumber, day);
}

}  // namespace qv::player::engine
