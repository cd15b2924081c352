// The folder configuration "rvs_qv.cfg" of a folder exported from a recording server: exactly
// 256 records of 5848 bytes, record i describing the video server with index i. Per record
// (little-endian):
//
//   0    int16    kind: 0 empty slot, 1 or 2 a video server (2 sets the second-kind flag)
//   2    uint16   model id
//   4    20       server name
//   24   uint32   carried into the video-server record
//   28   uint32   kept with the server
//   32   int16    kept with the server
//   34   2 x 20   two texts kept with the server
//   76   int16    kept with the server
//   100 + 960 k   name of camera k + 1 (k = 0-5), 20 characters
//
// Loading it also rebuilds the folder's catalogue "rvs_idx_list.cfg" where its recordings lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "player/app/model_table.h"
#include "player/app/path_map.h"
#include "player/remote/video_server_record.h"

namespace qv::player {

inline constexpr const char* kFolderConfigName = "rvs_qv.cfg";
inline constexpr std::size_t kFolderRecordSize = 5848;
inline constexpr int kFolderRecords = 256;
inline constexpr std::size_t kFolderConfigSize = kFolderRecordSize * kFolderRecords;
static_assert(kFolderConfigSize == 1497088);

struct FolderServer {
  VideoServerRecord record;  // site id = slot, name, model, carried value, cameras
  int16_t kind = 0;
  bool secondKind = false;
  uint32_t value28 = 0;
  int16_t value32 = 0;
  std::string text34;
  std::string text54;
  int16_t value76 = 0;
  int cameras = 0;           // the leading non-empty camera names
};

// The servers of a whole configuration file's bytes: each non-empty slot whose model is in
// `models` (looked up with ModelLookupCode; every one when `models` is null). Error -1 when
// fewer than 256 records are there.
Result<std::vector<FolderServer>> DecodeFolderConfig(std::span<const uint8_t> bytes, const ModelTable* models);

// One record's bytes for slot `index` (tests and the simulated server write such files).
std::vector<uint8_t> EncodeFolderRecord(const FolderServer& server);

// The catalogue that goes with a configuration path (stored form):
//  - a path containing "rvs_qv.cfg": its drive root ("X:\") + "fimage\rvs_idx_list.cfg"; for a
//    native path, whose drive root is unknown, the configuration's folder stands for it;
//  - another path: its folder + "rvs_idx_list.cfg" (a drive-letter path must hold ":\" and ".").
// Empty when no catalogue path can be made.
std::string FolderCataloguePath(std::string_view configPath);

// The folder holding the recordings (fi_NNNN.*) of the exported folder whose "rvs_qv.cfg" lies
// at the native path `config`: the configuration's own folder when it holds index files (the
// export is the recordings' folder "fimage" itself), else its subfolder "fimage".
std::filesystem::path ExportedRecordingsFolder(const std::filesystem::path& config);

// The catalogue of the configuration at `configPath` (stored form), built where its recordings
// lie: the configuration's own folder or its "fimage" subfolder when either holds index files,
// else the rule of FolderCataloguePath. A native path on a drive that `native` knows takes its
// drive-letter form, so that the catalogue's file ids carry that drive's letter.
std::string CataloguePathFor(std::string_view configPath, const NativePathFn& native);

// The servers of an exported folder, looked up like those of a recording server.
class FolderConfig {
 public:
  explicit FolderConfig(const ModelTable* models) : models_(models), table_(models) {}

  // Loads `configPath` (stored form): clears the servers, reads the 256 records, adds the
  // servers, then rebuilds the catalogue at CataloguePathFor. Returns the number of servers added, or -1 (with no
  // server) when the file cannot be read whole.
  int Load(std::string_view configPath, const NativePathFn& native);

  const std::vector<FolderServer>& servers() const { return servers_; }
  const VideoServerTable& table() const { return table_; }
  const std::string& cataloguePath() const { return cataloguePath_; }

 private:
  const ModelTable* models_;
  std::vector<FolderServer> servers_;
  VideoServerTable table_;
  std::string cataloguePath_;
};

}  // namespace qv::player
