// `SBPOOL`: a fixed pool of equal blocks shared by the pumps (which fill blocks with event
// records) and the event log list (which holds them until its lines scroll away). A taker
// waits while every block is in use; destroying the pool wakes every waiting taker empty-handed.
// Each block carries its owner and a reference count in an 8-byte prefix.
//
// Thread-safe: any thread takes and gives back.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::player {

inline constexpr std::size_t kEventPoolBlockSize = 56;
inline constexpr int kEventPoolBlocks = 31;  // 30 list lines and one in flight

class SbPool {
 public:
  // nullptr (no pool) when `blockSize` is 3 or less or above 0x200000, or `count` is not 1-200.
  // Blocks are rounded up to a multiple of 4 bytes.
  static std::unique_ptr<SbPool> Create(std::size_t blockSize, int count);
  ~SbPool() { Destroy(); }
  SbPool(const SbPool&) = delete;
  SbPool& operator=(const SbPool&) = delete;

  // A free block's data (blockSize() bytes), waiting while none is free. nullptr once the pool
  // is destroyed, or when `abandon` (asked every 50 ms while waiting) says to stop waiting.
  uint8_t* Take(const std::function<bool()>& abandon = {});
  // Gives a block back: a block held more than once only loses one reference. Blocks of
  // another pool, and unknown pointers, are refused (false).
  bool GiveBack(uint8_t* block);
  // One more holder of `block`.
  bool AddRef(uint8_t* block);
  // Marks the pool not alive and wakes every taker; blocks stay valid until the object goes.
  void Destroy();

  std::size_t blockSize() const { return blockSize_; }
  int total() const { return total_; }
  int freeCount() const;
  int waiting() const;

 private:
  SbPool(std::size_t blockSize, int count);
  // The index of `block`, or -1 when it is not one of ours.
  int IndexOf(const uint8_t* block) const;

  static constexpr std::size_t kPrefix = 8;
  std::size_t blockSize_;
  std::size_t stride_;
  int total_;
  std::vector<uint8_t> memory_;
  std::vector<int> refs_;   // -1 while free
  std::vector<int> free_;   // free-list as a stack of indices
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  bool alive_ = true;
  int waiting_ = 0;
};

}  // namespace qv::player
