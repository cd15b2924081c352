// `CPlayList`: random access to the play items of one server and camera that a search wrote
// to its play-list file, with the current position and a cache of 200 items read around the
// item asked for (about 100 before it stay cached).
//
// Thread: the user interface (slider, jump to first, reset) and the play window's pump
// (stepping, item fetch) share the position and the cache; every access takes the list's
// lock. The cache is reloaded on the pump thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "common/index_entry.h"
#include "player/playback/record_reader.h"
#include "player/search/result_store.h"

namespace qv::player {

inline constexpr int kPlayListCacheItems = 200;
inline constexpr const char* kMsgPlayListError = "Play list error";
inline constexpr const char* kMsgPlayListCreate = "CPlayList constructiion failed";

class CPlayList {
 public:
  // `showMessage` receives "Play list error" (and the creation failure).
  explicit CPlayList(MessageFn showMessage = {});

  // Binds the list to `store`'s pair (server, camera); position -1. false with the creation
  // message when `store` is null. The store must outlive the list.
  bool Create(const ResultStore* store, int server, int camera);
  // Server and camera -1, cache empty, position -1.
  void Reset();
  // Position -1 (before the first item).
  void Rewind() { SetPosition(-1); }

  int Position() const;
  void SetPosition(int position);
  // Items of the pair; 0 when server or camera is out of range.
  int Count() const;
  int skip() const;
  void SetSkip(int skip);

  // Moves forward by skip + 1 (play) or 1 (step), clamped to the last item. The new position,
  // or -1 when the pair is out of range or the position already is at or after the last item.
  int StepForward(bool play);
  // Moves back by skip + 1 or 1, clamped to 0; -1 when the position is 0 or less.
  int StepBackward(bool play);
  bool CanStepForward() const;
  bool CanStepBackward() const;

  // The i-th item, from the cache or after reloading it (first index i - 100 when i >= 101,
  // else 0; up to 200 items). nullopt, with "Play list error", when the file cannot be read
  // or does not hold item i.
  std::optional<PlayItem> Item(int i);

  int server() const;
  int camera() const;
  // The cached span [first, first + size) (tests and diagnostics).
  std::pair<int, int> CacheSpan() const;

 private:
  int CountLocked() const;

  MessageFn showMessage_;
  mutable std::mutex lock_;
  const ResultStore* store_ = nullptr;
  int skip_ = 0;
  int server_ = -1;
  int camera_ = -1;
  int position_ = -1;
  int cacheFirst_ = -1;
  int cacheSize_ = 0;
  std::array<uint8_t, kPlayListCacheItems * kPlayItemSize> cache_{};
};

}  // namespace qv::player
