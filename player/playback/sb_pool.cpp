/*
 * Carves one contiguous allocation into blocks, each preceded by an 8-byte prefix, and hands out
 * pointers to the data just past the prefix. Free indices sit on a stack, and refs_ tracks the
 * holders of each block (-1 free, 0 one holder), all under one mutex. GiveBack wakes one waiting
 * taker; Destroy wakes them all and makes every later Take return nullptr.
 */
#include "player/playback/sb_pool.h"

#include <chrono>
#include <cstring>

#include "common/log.h"

namespace qv::player {

std::unique_ptr<SbPool> SbPool::Create(std::size_t blockSize, int count) {
  if (blockSize <= 3 || blockSize > 0x200000 || count < 1 || count > 200) return nullptr;
  return std::unique_ptr<SbPool>(new SbPool(blockSize, count));
}

// A block size of 57 rounds to 60, so stride_ is 68.
SbPool::SbPool(std::size_t blockSize, int count)
    : blockSize_((blockSize + 3) / 4 * 4), stride_(kPrefix + blockSize_), total_(count),
      memory_(stride_ * static_cast<std::size_t>(count)), refs_(static_cast<std::size_t>(count), -1) {
  Logger("sbpool").Trace("sizeof(SBPOOL) = " + std::to_string(sizeof(SbPool)));
  std::lock_guard lock(mutex_);
  // Pushed in descending order so that the first Take hands out block 0.
  for (int i = count - 1; i >= 0; --i) free_.push_back(i);
  for (int i = 0; i < count; ++i) {
    // The prefix names the owner (its low 32 bits) and the reference count, as the layout has it.
    const auto owner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
    std::memcpy(memory_.data() + stride_ * static_cast<std::size_t>(i), &owner, 4);
  }
}

uint8_t* SbPool::Take(const std::function<bool()>& abandon) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  while (alive_ && free_.empty()) {
    if (abandon && abandon()) break;
    // Waits in 50 ms slices so that abandon is asked even when no block is freed.
    freed_.wait_for(lock, std::chrono::milliseconds(50));
  }
  --waiting_;
  if (!alive_ || free_.empty()) return nullptr;
  const int i = free_.back();
  free_.pop_back();
  refs_[static_cast<std::size_t>(i)] = 0;
  uint8_t* base = memory_.data() + stride_ * static_cast<std::size_t>(i);
  // Zeroes bytes 4-7 of the prefix, the count field of the layout; the code itself consults refs_,
  // not these bytes.
  std::memset(base + 4, 0, 4);
  return base + kPrefix;
}

int SbPool::IndexOf(const uint8_t* block) const {
  const uint8_t* first = memory_.data() + kPrefix;
  if (block < first || block >= memory_.data() + memory_.size()) return -1;
  const auto at = static_cast<std::size_t>(block - first);
  // Only a pointer to the start of a block's data maps to an index; pointers inside a block are
  // refused.
  if (at % stride_ != 0) return -1;
  return static_cast<int>(at / stride_);
}

bool SbPool::GiveBack(uint8_t* block) {
  std::lock_guard lock(mutex_);
  const int i = IndexOf(block);
  if (i < 0 || refs_[static_cast<std::size_t>(i)] < 0) return false;  // not ours, or already free
  int& refs = refs_[static_cast<std::size_t>(i)];
  // refs_ counts extra holders, so 0 means one holder; only the GiveBack that finds 0 returns the
  // block to the free stack.
  if (refs > 0) {
    --refs;
    return true;
  }
  refs = -1;
  free_.push_back(i);
  freed_.notify_one();
  return true;
}

bool SbPool::AddRef(uint8_t* block) {
  std::lock_guard lock(mutex_);
  const int i = IndexOf(block);
  if (i < 0 || refs_[static_cast<std::size_t>(i)] < 0) return false;
  ++refs_[static_cast<std::size_t>(i)];
  return true;
}

void SbPool::Destroy() {
  std::lock_guard lock(mutex_);
  alive_ = false;
  freed_.notify_all();
}

int SbPool::freeCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(free_.size());
}

int SbPool::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace qv::player
