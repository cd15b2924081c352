// The recordings a simulated recording server serves, read from a folder on disk:
//  - a store recorded by the control: server folders (six hex digits) holding REC_nnnn.fjp and
//    REC_nnnn.idx, found anywhere up to three levels under the given folder; each server
//    folder gets its own drive index in the file ids (so at most 26 of them);
//  - an exported folder: "rvs_qv.cfg" with its recordings fi_NNNN.* in the folder "fimage"
//    next to it, or beside it when the export is that folder; file ids are the file numbers on
//    drive C.
// The video servers of the configuration reply come from "rvs_qv.cfg", or, for a recorded
// store, from the records themselves (site id, device code, server and camera name blocks).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/index_entry.h"
#include "common/result.h"
#include "player/app/model_table.h"
#include "player/remote/nip_messages.h"
#include "player/remote/video_server_record.h"

namespace qvsim {

struct StoreFile {
  uint32_t fileId = 0;
  std::filesystem::path base;  // path without extension: base + ".idx", ".fjp", ".fle", ".cud"
};

class NipStore {
 public:
  // Loads the store at `folder`. `models` (may be null) filters the servers of "rvs_qv.cfg".
  static qv::Result<NipStore> Load(const std::filesystem::path& folder, const qv::player::ModelTable* models);

  const std::vector<qv::player::VideoServerRecord>& servers() const { return servers_; }
  const std::vector<StoreFile>& files() const { return files_; }

  // Every index entry that some condition accepts, in file order then entry order, as play
  // items. No condition accepts everything. Each condition is applied whole, by the player's
  // own matching rule (server, camera and media type; weekdays, month, day, hour and minute
  // windows in local time with their links; input and motion bits).
  std::vector<qv::PlayItem> Search(std::span<const std::array<uint8_t, qv::player::kConditionSize>> conditions) const;

  // The frame record at `offset` of file `fileId`'s data file: nullopt when there is none
  // (unknown file, offset past the end, a total length outside 1-102400).
  std::optional<std::vector<uint8_t>> ReadImage(uint32_t fileId, int32_t offset) const;
  // The 20-byte event record at `offset` of the ".fle" file followed by its payload from the
  // ".cud" file; nullopt when there is none or the payload is longer than 36 bytes.
  std::optional<std::vector<uint8_t>> ReadEvent(uint32_t fileId, int32_t offset) const;

 private:
  const StoreFile* FindFile(uint32_t fileId) const;
  qv::Result<void> LoadRecorded(const std::filesystem::path& folder);
  qv::Result<void> LoadExported(const std::filesystem::path& config, const qv::player::ModelTable* models);
  void AddServersFromRecords(const StoreFile& file);

  std::vector<qv::player::VideoServerRecord> servers_;
  std::vector<StoreFile> files_;
};

}  // namespace qvsim
