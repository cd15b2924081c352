// Fixed pools of equal blocks: the frame buffers of a stream session and the jobs of its worker.
// Nothing is allocated per picture: a partition's blocks are carved from one area when it is
// created. Every block carries an 8-byte prefix (partition number, extra-reference count) so
// that it can be returned without naming its partition. All functions are thread-safe; the
// mutexes are held only for list operations, never while waiting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace qv {

class BlockPool {
 public:
  static constexpr int kMaxPartitions = 30;
  static constexpr std::size_t kMaxBlockSize = 2097152;
  static constexpr int kMaxBlocks = 200;
  static constexpr std::size_t kPrefix = 8;

  BlockPool();
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // A partition of `count` (1-200) blocks of `blockSize` (4 to 2,097,152, rounded up to a
  // multiple of 4) bytes: its number, or -1 when the arguments are out of range or all 30
  // partitions are in use.
  int CreatePartition(std::size_t blockSize, int count);
  // A free block, waiting without limit while none is; null once the partition's waiters were
  // cancelled (or for an unknown partition). The caller owns the block until it returns it.
  uint8_t* TakeBlock(int partition);
  // A free block without waiting: null when none is free, the partition was cancelled or is
  // unknown. Lets a caller do what it owes before it blocks in TakeBlock.
  uint8_t* TryTakeBlock(int partition);
  // Returns a block: one extra reference is dropped if it has any, else it is free again.
  void ReturnBlock(uint8_t* block);
  // One more owner of `block`: it becomes free only after one more ReturnBlock.
  void AddReference(uint8_t* block);
  // Makes the partition refuse blocks from now on and wakes every waiter (they get null);
  // returns when all of them have left.
  void CancelWaiters(int partition);
  // Cancels the waiters and destroys the partition; blocks still out are released when they
  // come back (their memory lives until then).
  void DestroyPartition(int partition);

  int FreeCount(int partition) const;
  // The threads waiting in TakeBlock for a block of the partition now.
  int WaitingCount(int partition) const;
  std::size_t BlockSize(int partition) const;

 private:
  struct Partition;
  std::shared_ptr<Partition> Get(int partition) const;
  mutable std::mutex mutex_;
  std::shared_ptr<Partition> partitions_[kMaxPartitions];
};

// Owns one block of a pool and returns it when it goes away. Move-only.
class PoolBlock {
 public:
  PoolBlock() = default;
  PoolBlock(BlockPool* pool, uint8_t* block, std::size_t size) : pool_(pool), block_(block), size_(size) {}
  ~PoolBlock() { reset(); }
  PoolBlock(PoolBlock&& o) noexcept
      : pool_(o.pool_), block_(std::exchange(o.block_, nullptr)), size_(o.size_) {}
  PoolBlock& operator=(PoolBlock&& o) noexcept {
    if (this != &o) {
      reset();
      pool_ = o.pool_;
      block_ = std::exchange(o.block_, nullptr);
      size_ = o.size_;
    }
    return *this;
  }
  PoolBlock(const PoolBlock&) = delete;
  PoolBlock& operator=(const PoolBlock&) = delete;

  uint8_t* data() const { return block_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return block_ != nullptr; }
  // Gives up ownership: the caller returns the block with BlockPool::ReturnBlock.
  uint8_t* release() { return std::exchange(block_, nullptr); }
  void reset() {
    if (block_) pool_->ReturnBlock(std::exchange(block_, nullptr));
  }

 private:
  BlockPool* pool_ = nullptr;
  uint8_t* block_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qv
