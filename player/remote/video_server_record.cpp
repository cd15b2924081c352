/*
 * Reads and writes the fixed-layout bytes of a video server record: a 16-bit site id at 0, a name
 * field at 2, a 16-bit model code at 22 and a 32-bit address at 24, all little-endian, then camera
 * entries numbered from 1 starting at kFirstCameraOffset. VideoServerTable searches its records by
 * site id and goes through its model table for camera and input counts.
 */
#include "player/remote/video_server_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/byte_order.h"

namespace qv::player {
namespace {

std::string FieldText(const uint8_t* field) {
  const auto* p = reinterpret_cast<const char*>(field);
  // The text ends at the first NUL or at the end of the field, so a field with no NUL gives
  // kRecordNameSize characters.
  return std::string(p, std::find(p, p + kRecordNameSize, '\0'));
}

void SetFieldText(uint8_t* field, std::string_view text) {
  // Zero-filling first and copying at most kRecordNameSize - 1 bytes leaves every written field
  // NUL-terminated; longer text is cut.
  std::memset(field, 0, kRecordNameSize);
  std::memcpy(field, text.data(), std::min(text.size(), kRecordNameSize - 1));
}

// Camera 1 starts at kFirstCameraOffset; camera 3 starts two camera records later.
std::size_t CameraOffset(int n) { return kFirstCameraOffset + kCameraRecordSize * static_cast<std::size_t>(n - 1); }

}  // namespace

uint16_t VideoServerRecord::SiteId() const { return LoadU16LE(bytes.data()); }
std::string VideoServerRecord::Name() const { return FieldText(bytes.data() + 2); }
uint16_t VideoServerRecord::ModelCode() const { return LoadU16LE(bytes.data() + 22); }
uint32_t VideoServerRecord::Address() const { return LoadU32LE(bytes.data() + 24); }

std::string VideoServerRecord::AddressText() const {
  const uint32_t a = Address();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  return buf;
}

std::optional<CameraRecordBytes> VideoServerRecord::CameraBytes(int n) const {
  // Camera numbers outside 1..kRecordCameras give no value instead of reading past the camera
  // entries.
  if (n < 1 || n > kRecordCameras) return std::nullopt;
  CameraRecordBytes out;
  std::memcpy(out.data(), bytes.data() + CameraOffset(n), kCameraRecordSize);
  return out;
}

std::optional<CameraRecord> VideoServerRecord::Camera(int n) const {
  if (n < 1 || n > kRecordCameras) return std::nullopt;
  const uint8_t* p = bytes.data() + CameraOffset(n);
  return CameraRecord{LoadU16LE(p), FieldText(p + 2)};
}

void VideoServerRecord::SetSiteId(uint16_t id) { StoreU16LE(bytes.data(), id); }
void VideoServerRecord::SetName(std::string_view name) { SetFieldText(bytes.data() + 2, name); }
void VideoServerRecord::SetModelCode(uint16_t code) { StoreU16LE(bytes.data() + 22, code); }
void VideoServerRecord::SetAddress(uint32_t address) { StoreU32LE(bytes.data() + 24, address); }

void VideoServerRecord::SetCamera(int n, uint16_t value, std::string_view name) {
  // Out-of-range camera numbers write nothing.
  if (n < 1 || n > kRecordCameras) return;
  uint8_t* p = bytes.data() + CameraOffset(n);
  StoreU16LE(p, value);
  SetFieldText(p + 2, name);
}

const VideoServerRecord* VideoServerTable::Find(uint16_t siteId) const {
  // A linear scan; with duplicate site ids the first record wins.
  for (const VideoServerRecord& r : records_)
    if (r.SiteId() == siteId) return &r;
  return nullptr;
}

std::string VideoServerTable::ServerName(uint16_t siteId) const {
  const VideoServerRecord* r = Find(siteId);
  return r ? r->Name() : std::string();
}

std::optional<CameraRecordBytes> VideoServerTable::CameraBytes(uint16_t siteId, int camera) const {
  const VideoServerRecord* r = Find(siteId);
  return r ? r->CameraBytes(camera) : std::nullopt;
}

std::string VideoServerTable::CameraName(uint16_t siteId, int camera) const {
  const VideoServerRecord* r = Find(siteId);
  if (!r) return {};
  const auto c = r->Camera(camera);
  return c ? c->name : std::string();
}

int VideoServerTable::GetMaxCamCnt(uint16_t siteId) const {
  const VideoServerRecord* r = Find(siteId);
  if (!r || !models_) return 0;
  // The model code goes through ModelLookupCode here, unlike the configuration check. 0 when the
  // site, the model table or the model is missing.
  const ModelEntry* m = FindModel(*models_, ModelLookupCode(r->ModelCode()));
  return m ? m->cameras : 0;
}

int VideoServerTable::GetDICount(uint16_t modelId) const {
  if (!models_) return 0;
  // The same lookup as GetMaxCamCnt, keyed by a model id given directly and returning the model's
  // input count.
  const ModelEntry* m = FindModel(*models_, ModelLookupCode(modelId));
  return m ? m->inputs : 0;
}

}  // namespace qv::player
