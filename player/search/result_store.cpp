/*
 * Keeps the per-pair state of one search and writes each pair's play items to its own file. A run
 * calls BeginSearch, then Append for each batch, then EndSearch, which closes the files and keeps
 * the source mode and path. Clear also deletes the files of earlier runs. Slots are indexed by
 * server*6+camera-1, and Pair and SetChecked refuse out-of-range pairs before indexing.
 */
#include "player/search/result_store.h"

#include <cstdio>

namespace qv::player {
namespace fs = std::filesystem;

ResultStore::ResultStore(const fs::path& folder, uint32_t handle) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // When the folder cannot be made, the files go to the temporary directory instead.
  const fs::path where = fs::is_directory(folder, ec) ? folder : fs::temp_directory_path(ec);
  char name[16];
  std::snprintf(name, sizeof name, "pl%08x", handle);
  base_ = where / name;
}

ResultStore::~ResultStore() = default;

void ResultStore::Clear() {
  for (Slot& s : slots_) s = Slot{};
  total_ = running_ = 0;
  std::error_code ec;
  const std::string prefix = base_.filename().string() + ".";
  // Only names that begin with the base name plus a dot are removed, so other owners' lists in the
  // same folder stay. An error ends the walk without a report.
  for (fs::directory_iterator it(base_.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(prefix)) fs::remove(it->path(), ec);
}

void ResultStore::BeginSearch() {
  for (Slot& s : slots_) {
    // Checked flags survive BeginSearch; only Clear resets them.
    s.file.reset();
    s.pair.count = 0;
    s.pair.firstTime = s.pair.lastTime = 0;
    s.pair.present = false;
  }
  total_ = running_ = 0;
}

bool ResultStore::Append(std::span<const PlayItem> items) {
  for (const PlayItem& item : items) {
    if (item.key < 0 || item.key >= kStoreServers || item.camera < 1 || item.camera > kStoreCameras) continue;
    Slot& s = slots_[static_cast<std::size_t>(Index(item.key, item.camera))];
    // present is set before the test below, so the JPEG item that marks a pair is itself written.
    if (item.mediaType == kMediaJpeg) s.pair.present = true;
    if (!s.pair.present) continue;
    if (!s.file) {
      s.file.reset(std::fopen(PlayListPath(item.key, item.camera).c_str(), "wb+"));
      if (!s.file) return false;  // a play list that cannot be made fails the search, as a failed write
    }
    PlayItem numbered = item;
    // running_ counts written items across all pairs, so the field at offset 12 gives each item's
    // place in the whole search, not within its pair.
    numbered.carried12 = running_;
    const PlayItemBytes bytes = EncodePlayItem(numbered);
    if (std::fwrite(bytes.data(), 1, bytes.size(), s.file.get()) != bytes.size()) return false;
    ++running_;
    if (s.pair.count == 0) s.pair.firstTime = item.time;
    s.pair.lastTime = item.time;
    ++s.pair.count;
    ++total_;
  }
  return true;
}

void ResultStore::EndSearch(int mode, std::string sourcePath) {
  for (Slot& s : slots_)
    if (s.file) {
      std::fflush(s.file.get());
      s.file.reset();
    }
  mode_ = mode;
  source_ = std::move(sourcePath);
}

const ResultPair* ResultStore::Pair(int server, int camera) const {
  if (server < 0 || server >= kStoreServers || camera < 1 || camera > kStoreCameras) return nullptr;
  return &slots_[static_cast<std::size_t>(Index(server, camera))].pair;
}

bool ResultStore::SetChecked(int server, int camera, bool checked) {
  if (!Pair(server, camera)) return false;
  slots_[static_cast<std::size_t>(Index(server, camera))].pair.checked = checked;
  return true;
}

fs::path ResultStore::PlayListPath(int server, int camera) const {
  char ext[16];
  // Example: server 5, camera 3 gives .053, and server 123, camera 1 gives .1231.
  std::snprintf(ext, sizeof ext, ".%02u%u", static_cast<unsigned>(server), static_cast<unsigned>(camera));
  return fs::path(base_.string() + ext);
}

}  // namespace qv::player
