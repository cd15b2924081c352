// The device commands against the simulated video server: every request byte as it arrives.
#include <gtest/gtest.h>

namespace qv::device {
namespace {
}  // namespace
}  // namespace qv::device
