/*
 * Serves the play items of one server and camera pair from its play-list file through a 200-item
 * cache, and keeps the position that the stepping methods move. Every public method takes lock_,
 * and CountLocked serves callers that already hold it.
 */
#include "player/playback/play_list.h"

#include <algorithm>

#include "player/playback/file_handle.h"

namespace qv::player {

CPlayList::CPlayList(MessageFn showMessage) : showMessage_(std::move(showMessage)) {}

bool CPlayList::Create(const ResultStore* store, int server, int camera) {
  if (!store) {
    if (showMessage_) showMessage_(kMsgPlayListCreate);
    return false;
  }
  std::lock_guard lock(lock_);
  store_ = store;
  server_ = server;
  camera_ = camera;
  position_ = -1;
  cacheFirst_ = -1;
  cacheSize_ = 0;
  return true;
}

void CPlayList::Reset() {
  std::lock_guard lock(lock_);
  server_ = camera_ = -1;
  cacheFirst_ = -1;
  cacheSize_ = 0;
  position_ = -1;
}

int CPlayList::Position() const {
  std::lock_guard lock(lock_);
  return position_;
}

void CPlayList::SetPosition(int position) {
  std::lock_guard lock(lock_);
  position_ = position;
}

int CPlayList::skip() const {
  std::lock_guard lock(lock_);
  return skip_;
}

void CPlayList::SetSkip(int skip) {
  std::lock_guard lock(lock_);
  // A negative skip is clamped to 0, so a play step moves at least one item.
  skip_ = std::max(0, skip);
}

int CPlayList::CountLocked() const {
  if (!store_) return 0;
  const ResultPair* pair = store_->Pair(server_, camera_);
  return pair ? pair->count : 0;
}

int CPlayList::Count() const {
  std::lock_guard lock(lock_);
  return CountLocked();
}

int CPlayList::StepForward(bool play) {
  std::lock_guard lock(lock_);
  const int count = CountLocked();
  // With count 10, position 7, skip 3 and play, min(11, 9) gives 9. For an empty pair, position -1
  // already equals count - 1, so -1 is returned.
  if (!store_ || !store_->Pair(server_, camera_) || position_ >= count - 1) return -1;
  position_ = std::min(position_ + (play ? skip_ + 1 : 1), count - 1);
  return position_;
}

int CPlayList::StepBackward(bool play) {
  std::lock_guard lock(lock_);
  if (position_ <= 0) return -1;
  position_ = std::max(position_ - (play ? skip_ + 1 : 1), 0);
  return position_;
}

bool CPlayList::CanStepForward() const {
  std::lock_guard lock(lock_);
  return store_ && store_->Pair(server_, camera_) && position_ < CountLocked() - 1;
}

bool CPlayList::CanStepBackward() const {
  std::lock_guard lock(lock_);
  return position_ > 0;
}

std::optional<PlayItem> CPlayList::Item(int i) {
  std::unique_lock lock(lock_);
  if (i >= cacheFirst_ && i < cacheFirst_ + cacheSize_ && cacheFirst_ >= 0)
    return DecodePlayItem(cache_.data() + static_cast<std::size_t>(i - cacheFirst_) * kPlayItemSize);
  // The lock is released before the message, so a callback that calls into the list again does not
  // block on the non-recursive mutex.
  const auto fail = [&]() -> std::optional<PlayItem> {
    lock.unlock();
    if (showMessage_) showMessage_(kMsgPlayListError);
    return std::nullopt;
  };
  if (i < 0 || !store_ || !store_->Pair(server_, camera_)) return fail();
  // For i = 250 the load starts at 150, so items 150 to 349 can be cached and the 100 before i
  // stay reachable without a reload.
  cacheFirst_ = i >= 101 ? i - 100 : 0;
  // Zeroing the size first means a failed open or seek leaves an empty cache rather than stale
  // items under a new first index.
  cacheSize_ = 0;
  ReaderFile file;
  if (!file.Open(store_->PlayListPath(server_, camera_)) ||
      file.Seek(int64_t{cacheFirst_} * static_cast<int64_t>(kPlayItemSize), kSeekBegin) < 0)
    return fail();
  int got = 0;
  // Read may return short counts, so reading repeats until the buffer is full, the file ends or an
  // error occurs.
  while (got < static_cast<int>(cache_.size())) {
    const int n = file.Read(std::span(cache_).subspan(static_cast<std::size_t>(got)));
    if (n <= 0) break;
    got += n;
  }
  // A trailing partial item is dropped by the integer division.
  cacheSize_ = got / static_cast<int>(kPlayItemSize);
  if (i >= cacheFirst_ + cacheSize_) return fail();
  return DecodePlayItem(cache_.data() + static_cast<std::size_t>(i - cacheFirst_) * kPlayItemSize);
}

int CPlayList::server() const {
  std::lock_guard lock(lock_);
  return server_;
}

int CPlayList::camera() const {
  std::lock_guard lock(lock_);
  return camera_;
}

std::pair<int, int> CPlayList::CacheSpan() const {
  std::lock_guard lock(lock_);
  return {cacheFirst_, cacheSize_};
}

}  // namespace qv::player
