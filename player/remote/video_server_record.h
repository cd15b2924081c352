// The 160-byte video-server record: how a recording server describes each video server whose
// recordings it holds (in its configuration reply), and how the player keeps the servers of an
// exported folder. Little-endian:
//
//   0   uint16   site id (server index 0-255): the key of index entries and play lists
//   2   20       server name, NUL-terminated
//   22  uint16   model code (looked up with ModelLookupCode)
//   24  uint32   IPv4 address as a number (192.168.0.1 = 0xC0A80001)
//   28  6 x 22   cameras 1-6: uint16 value (1 = present), camera name 20 bytes NUL-terminated
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/app/model_table.h"

namespace qv::player {

inline constexpr std::size_t kVideoServerRecordSize = 160;
inline constexpr std::size_t kCameraRecordSize = 22;
inline constexpr std::size_t kRecordNameSize = 20;
inline constexpr int kRecordCameras = 6;
inline constexpr std::size_t kFirstCameraOffset = 28;
static_assert(kFirstCameraOffset + kRecordCameras * kCameraRecordSize == kVideoServerRecordSize);

// The 22 bytes of one camera, kept whole (the player hands them on as they came).
using CameraRecordBytes = std::array<uint8_t, kCameraRecordSize>;

struct CameraRecord {
  uint16_t value = 0;  // 1 = present
  std::string name;
};

struct VideoServerRecord {
  std::array<uint8_t, kVideoServerRecordSize> bytes{};

  uint16_t SiteId() const;
  std::string Name() const;  // up to the NUL, at most 20 characters
  uint16_t ModelCode() const;
  uint32_t Address() const;
  std::string AddressText() const;  // dotted decimal of Address()
  // Camera n (1-6): its 22 bytes at offset 28 + 22 * (n - 1). nullopt outside 1-6.
  std::optional<CameraRecordBytes> CameraBytes(int n) const;
  std::optional<CameraRecord> Camera(int n) const;

  // Builders for the simulated server and the folder configuration; names are cut to 19
  // characters so that the NUL always fits.
  void SetSiteId(uint16_t id);
  void SetName(std::string_view name);
  void SetModelCode(uint16_t code);
  void SetAddress(uint32_t address);
  void SetCamera(int n, uint16_t value, std::string_view name);  // ignored outside 1-6
};

// The servers of one source together with the model table: the lookups that the server tree,
// the search and the image view make by site id. Unknown site ids give empty answers.
class VideoServerTable {
 public:
  explicit VideoServerTable(const ModelTable* models = nullptr) : models_(models) {}

  void SetModels(const ModelTable* models) { models_ = models; }
  const ModelTable* models() const { return models_; }
  void Assign(std::vector<VideoServerRecord> records) { records_ = std::move(records); }
  void Add(const VideoServerRecord& record) { records_.push_back(record); }
  void Clear() { records_.clear(); }

  const std::vector<VideoServerRecord>& records() const { return records_; }
  std::size_t size() const { return records_.size(); }

  // The first record of site `siteId`, or nullptr.
  const VideoServerRecord* Find(uint16_t siteId) const;
  std::string ServerName(uint16_t siteId) const;
  std::optional<CameraRecordBytes> CameraBytes(uint16_t siteId, int camera) const;
  std::string CameraName(uint16_t siteId, int camera) const;
  // `GetMaxCamCnt`: the camera count of the site's model; 0 when the site or model is unknown.
  int GetMaxCamCnt(uint16_t siteId) const;
  // `GetDICount`: the input count of a frame header's model id; 0 when it is not in the table.
  int GetDICount(uint16_t modelId) const;

 private:
  const ModelTable* models_;
  std::vector<VideoServerRecord> records_;
};

}  // namespace qv::player
