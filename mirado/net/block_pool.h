// The stream session's buffers come from the block pool of common/block_pool.h.
#pragma once

#include "common/block_pool.h"

namespace qv::net {
using qv::BlockPool;
using qv::PoolBlock;
}  // namespace qv::net
