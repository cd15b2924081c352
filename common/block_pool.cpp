/*
 * Manages the pool's partitions. Up to 30 of them sit in a fixed array guarded by mutex_, each
 * held by shared_ptr. Get copies the pointer and drops the pool lock before any partition lock is
 * taken, so the two locks are held together only in DestroyPartition and at ReturnBlock's final
 * reset. Each block's 8-byte prefix holds its partition number and an extra-reference count, so
 * ReturnBlock finds its partition alone. Destruction runs CancelWaiters and then either frees the
 * partition or marks it destroyed until the last block out comes back.
 */
#include "common/block_pool.h"

#include <vector>

#include "common/byte_order.h"

namespace qv {

struct BlockPool::Partition {
  int number = 0;
  std::size_t blockSize = 0;
  std::size_t stride = 0;
  std::vector<uint8_t> area;
  // A stack of the blocks' data pointers, which lie kPrefix bytes after each prefix.
  std::vector<uint8_t*> free;
  std::mutex mutex;
  std::condition_variable changed;
  int waiters = 0;
  bool active = true;
  bool destroyed = false;
  // Counts each block once however many extra references it has.
  int out = 0;  // blocks handed out and not yet back
};

BlockPool::BlockPool() = default;
BlockPool::~BlockPool() = default;

std::shared_ptr<BlockPool::Partition> BlockPool::Get(int partition) const {
  if (partition < 0 || partition >= kMaxPartitions) return nullptr;
  std::lock_guard lock(mutex_);
  return partitions_[partition];
}

int BlockPool::CreatePartition(std::size_t blockSize, int count) {
  if (blockSize < 4 || blockSize > kMaxBlockSize || count < 1 || count > kMaxBlocks) return -1;
  std::lock_guard lock(mutex_);
  for (int n = 0; n < kMaxPartitions; ++n) {
    if (partitions_[n]) continue;
    auto p = std::make_shared<Partition>();
    p->number = n;
    // Rounds up to a multiple of 4: a blockSize of 5 becomes 8, giving a stride of 16.
    p->blockSize = (blockSize + 3) & ~std::size_t{3};
    p->stride = kPrefix + p->blockSize;
    p->area.resize(p->stride * static_cast<std::size_t>(count));
    // Pushed from last to first so that block 0 ends on top of the stack and is handed out first.
    for (int i = count - 1; i >= 0; --i) {
      uint8_t* prefix = p->area.data() + p->stride * static_cast<std::size_t>(i);
      StoreU32LE(prefix, static_cast<uint32_t>(n));
      StoreU32LE(prefix + 4, 0);
      p->free.push_back(prefix + kPrefix);
    }
    partitions_[n] = std::move(p);
    return n;
  }
  return -1;
}

uint8_t* BlockPool::TakeBlock(int partition) {
  const auto p = Get(partition);
  if (!p) return nullptr;
  std::unique_lock lock(p->mutex);
  // Counted before waiting so that ReturnBlock knows to notify and CancelWaiters knows whom to
  // wait for.
  ++p->waiters;
  p->changed.wait(lock, [&] { return !p->active || !p->free.empty(); });
  --p->waiters;
  // A cancelled partition gives null even when free blocks remain.
  if (!p->active) {
    p->changed.notify_all();  // the acknowledgement CancelWaiters waits for
    return nullptr;
  }
  uint8_t* block = p->free.back();
  p->free.pop_back();
  ++p->out;
  return block;
}

uint8_t* BlockPool::TryTakeBlock(int partition) {
  const auto p = Get(partition);
  if (!p) return nullptr;
  std::lock_guard lock(p->mutex);
  if (!p->active || p->free.empty()) return nullptr;
  uint8_t* block = p->free.back();
  p->free.pop_back();
  ++p->out;
  return block;
}

void BlockPool::ReturnBlock(uint8_t* block) {
  if (!block) return;
  uint8_t* prefix = block - kPrefix;
  const int number = static_cast<int>(LoadU32LE(prefix));
  std::shared_ptr<Partition> p;
  {
    std::lock_guard lock(mutex_);
    p = number >= 0 && number < kMaxPartitions ? partitions_[number] : nullptr;
  }
  if (!p) return;
  bool last = false;
  bool wake = false;
  {
    std::lock_guard lock(p->mutex);
    const uint32_t extra = LoadU32LE(prefix + 4);
    // With extra references the block stays out. For example, two AddReference calls mean the
    // third ReturnBlock frees it.
    if (extra > 0) {
      StoreU32LE(prefix + 4, extra - 1);
      return;
    }
    --p->out;
    p->free.push_back(block);
    last = p->destroyed && p->out == 0;
    wake = p->waiters > 0;  // only a waiting taker costs a wake-up
  }
  // Woken after the unlock, the waiter does not block on the mutex at once; `p` keeps the
  // partition (and its condition variable) alive meanwhile.
  if (wake) p->changed.notify_one();
  // The last block of a destroyed partition frees it and its number.
  if (last) {
    std::lock_guard lock(mutex_);
    // Resets only if the slot still holds this very partition.
    if (partitions_[number] == p) partitions_[number].reset();
  }
}

void BlockPool::AddReference(uint8_t* block) {
  uint8_t* prefix = block - kPrefix;
  const auto p = Get(static_cast<int>(LoadU32LE(prefix)));
  if (!p) return;
  std::lock_guard lock(p->mutex);
  // Under the partition mutex so that the count cannot race with ReturnBlock's decrement.
  StoreU32LE(prefix + 4, LoadU32LE(prefix + 4) + 1);
}

void BlockPool::CancelWaiters(int partition) {
  const auto p = Get(partition);
  if (!p) return;
  std::unique_lock lock(p->mutex);
  p->active = false;
  p->changed.notify_all();
  // Each woken waiter calls notify_all as it leaves, and that ends this wait once the count
  // reaches zero.
  p->changed.wait(lock, [&] { return p->waiters == 0; });
}

void BlockPool::DestroyPartition(int partition) {
  CancelWaiters(partition);
  std::lock_guard lock(mutex_);
  if (partition < 0 || partition >= kMaxPartitions || !partitions_[partition]) return;
  const auto& p = partitions_[partition];
  std::unique_lock partitionLock(p->mutex);
  if (p->out > 0) {
    p->destroyed = true;  // kept, number and memory, until its last block comes back
    return;
  }
  // Unlocked first because the reset may destroy the partition, and the mutex within it, while it
  // would still be held.
  partitionLock.unlock();
  partitions_[partition].reset();
}

int BlockPool::WaitingCount(int partition) const {
  const auto p = Get(partition);
  if (!p) return 0;
  std::lock_guard lock(p->mutex);
  return p->waiters;
}

int BlockPool::FreeCount(int partition) const {
  const auto p = Get(partition);
  if (!p) return 0;
  std::lock_guard lock(p->mutex);
  return static_cast<int>(p->free.size());
}

std::size_t BlockPool::BlockSize(int partition) const {
  const auto p = Get(partition);
  return p ? p->blockSize : 0;
}

}  // namespace qv
