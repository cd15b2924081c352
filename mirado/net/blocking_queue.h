// The stream session's jobs travel through the blocking queue of common/blocking_queue.h.
#pragma once

#include "common/blocking_queue.h"

namespace qv::net {
using qv::BlockingQueue;
}  // namespace qv::net
