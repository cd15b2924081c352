// The result store of a search: for each server index 0-255 and camera 1-6 the play-list file
// that the search writes (24-byte play items back to back, in search order), the number of
// items written, the times of the first and the last item and the checked flag of its row;
// plus the total of the last search, its source mode and source path.
//
// Play-list files are named base + ".%02u%u" (server index, camera); the base is
// "<folder>/pl%08x" of the owner's window handle, so two windows never share files.
//
// Thread: the search worker writes the store while the user interface waits for it; the
// play lists read the files afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "common/index_entry.h"

namespace qv::player {

inline constexpr int kStoreServers = 256;
inline constexpr int kStoreCameras = 6;

// Source modes of a search and of a playing window.
inline constexpr int kModeImageProvider = 1;
inline constexpr int kModeManagedStore = 2;
inline constexpr int kModeSingleRecording = 3;

struct ResultPair {
  int count = 0;
  int32_t firstTime = 0;
  int32_t lastTime = 0;
  bool checked = false;
  bool present = false;  // a JPEG item was met in this search
};

class ResultStore {
 public:
  // `folder` is created when missing; when it cannot be, the system's temporary folder is
  // used. `handle` names the owner (the multi-camera window).
  ResultStore(const std::filesystem::path& folder, uint32_t handle);
  ~ResultStore();
  ResultStore(const ResultStore&) = delete;
  ResultStore& operator=(const ResultStore&) = delete;

  // Deletes every file named base + ".*" and clears all pairs.
  void Clear();
  // Step 1 of a search run: closes the files of an earlier search, clears counts and times.
  void BeginSearch();
  // Appends items in search order. For each item with server 0-255 and camera 1-6: a JPEG
  // item marks its pair present; items of a present pair are written (file created on first
  // use) with their running number in the search at offset 12. Event items of a pair that has
  // no JPEG item yet are dropped. false when a play-list file could not be created or written
  // (the rest of the batch is left).
  bool Append(std::span<const PlayItem> items);
  // Last step: closes the files and keeps the source.
  void EndSearch(int mode, std::string sourcePath);

  // nullptr when server or camera is out of range.
  const ResultPair* Pair(int server, int camera) const;
  bool SetChecked(int server, int camera, bool checked);
  std::filesystem::path PlayListPath(int server, int camera) const;
  const std::filesystem::path& baseName() const { return base_; }
  int total() const { return total_; }
  int mode() const { return mode_; }
  const std::string& sourcePath() const { return source_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  struct Slot {
    ResultPair pair;
    std::unique_ptr<std::FILE, FileCloser> file;
  };
  static int Index(int server, int camera) { return server * kStoreCameras + camera - 1; }

  std::filesystem::path base_;
  std::array<Slot, kStoreServers * kStoreCameras> slots_;
  int total_ = 0;
  int running_ = 0;
  int mode_ = 0;
  std::string source_;
};

}  // namespace qv::player
