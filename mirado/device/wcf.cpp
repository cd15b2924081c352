/*
 * Builds, reads and writes the 2692-byte settings file as a byte vector held by WcfFile.
 * WcfDefaults lays out six camera records and one server record, and FromBytes keeps outside bytes
 * only when their length is exact. The getters and setters touch only the fields the control uses,
 * leaving every other byte as read. OpenWcf treats a missing file as empty and writes a repaired
 * file back before returning it; SaveWcf narrows the mode to 0600 when a password or key is held,
 * then writes atomically.
 */
#include "mirado/device/wcf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/platform/atomic_file.h"
#include "common/platform/platform_error.h"
#include "common/platform/unique_fd.h"

namespace qv::device {
namespace {

// The server record starts right after the six camera records, at byte 6 * 56 = 336.
constexpr std::size_t kServerBase = 6 * kWcfCameraSize;
constexpr std::size_t kUserAt = 8, kPasswordAt = 72, kKeyAt = 136;
// The tables sit back to back: alarms end at 200 + 6 * 148 = 1088, where schedules begin, and
// schedules end at 1088 + 6 * 168 = 2096, where marks begin.
constexpr std::size_t kAlarmEntriesAt = 200, kAlarmEntrySize = 148;
constexpr std::size_t kScheduleAt = 1088, kScheduleSize = 168;
constexpr std::size_t kMarkAt = 2096, kMarkSize = 20;
constexpr uint32_t kUnset = 0x80000000u;
constexpr std::string_view kScheduleText = "[Sun,Mon,Tue,Wen,Thu,Fri,Sat][1~31][00:00~23:59][Jan~Dec]";

// Zero-fills the whole field before copying at most size - 1 bytes, so the text always ends in a
// NUL; a 70-character text in a 64-byte field keeps its first 63.
void PutText(uint8_t* at, std::size_t size, std::string_view text) {
  std::memset(at, 0, size);
  std::memcpy(at, text.data(), std::min(text.size(), size - 1));
}

// Stops at the first NUL, or takes the whole field when there is none, so a field filled to its
// last byte still reads.
std::string GetText(const uint8_t* at, std::size_t size) {
  const auto* end = std::find(at, at + size, uint8_t{0});
  return std::string(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at));
}

// Only these bytes are set; the rest of the 56 stay zero from the vector WcfDefaults builds. The
// 15 at offset 8 is what camera() reads as the PTZ maximum.
void DefaultCamera(uint8_t* c) {
  c[0] = 1;
  StoreU32LE(c + 8, 15);
  StoreU32LE(c + 20, 100);
  StoreU32LE(c + 24, 100);
  StoreU32LE(c + 40, 1);
}

void DefaultServer(uint8_t* s) {
  s[0] = 1;
  StoreU32LE(s + 4, 600);
  for (std::size_t at : {kUserAt, kPasswordAt, kKeyAt}) PutText(s + at, kWcfTextSize, kWcfNoText);
  // Each 148-byte alarm entry gets a 128-byte text at offset 20, which ends exactly at the entry's
  // end.
  for (std::size_t i = 0; i < 6; ++i) PutText(s + kAlarmEntriesAt + i * kAlarmEntrySize + 20, 128, "[][]");
  for (std::size_t i = 0; i < 6; ++i) {
    // Nine words fill offsets 0-35 of each 168-byte entry; byte 36 and the 128-byte text at 40
    // then end exactly at 168.
    uint8_t* e = s + kScheduleAt + i * kScheduleSize;
    const uint32_t words[] = {0, 59, 0, 23, 1, 31, 1, 12, 127};
    for (std::size_t w = 0; w < std::size(words); ++w) StoreU32LE(e + 4 * w, words[w]);
    e[36] = 1;
    PutText(e + 40, 128, kScheduleText);
  }
  for (std::size_t i = 0; i < 6; ++i) {
    // Each 20-byte mark gets unset words at offsets 0 and 4; its other 12 bytes stay zero.
    StoreU32LE(s + kMarkAt + i * kMarkSize, kUnset);
    StoreU32LE(s + kMarkAt + i * kMarkSize + 4, kUnset);
  }
  // The record ends with two unset words and three zero words.
  StoreU32LE(s + kWcfServerSize - 20, kUnset);
  StoreU32LE(s + kWcfServerSize - 16, kUnset);
}

// A stored text: "null" stands for none.
std::string Stored(const uint8_t* at) {
  // A field that really holds the text "null" reads back as none, just like an empty field.
  std::string t = GetText(at, kWcfTextSize);
  return t == kWcfNoText ? std::string() : t;
}

}  // namespace

std::vector<uint8_t> WcfDefaults() {
  std::vector<uint8_t> b(kWcfSize, 0);
  // Camera i starts at i * 56, so index 2 begins at byte 112.
  for (std::size_t i = 0; i < 6; ++i) DefaultCamera(b.data() + i * kWcfCameraSize);
  DefaultServer(b.data() + kServerBase);
  return b;
}

WcfFile::WcfFile() : bytes_(WcfDefaults()) {}

WcfFile WcfFile::FromBytes(std::span<const uint8_t> bytes) {
  WcfFile f;
  // A wrong length, including the empty span of a missing file, leaves the constructor's defaults
  // in place and marks the file repaired so OpenWcf writes it back.
  if (bytes.size() == kWcfSize) f.bytes_.assign(bytes.begin(), bytes.end());
  else f.repaired_ = true;
  return f;
}

WcfCamera WcfFile::camera(int index) const {
  WcfCamera c;
  // An index outside 0..5 returns a default WcfCamera instead of reading past the six records.
  if (index < 0 || index > 5) return c;
  const uint8_t* r = bytes_.data() + static_cast<std::size_t>(index) * kWcfCameraSize;
  c.mirrorH = r[1] & 1;
  c.mirrorV = (r[1] >> 1) & 1;
  const uint32_t position = LoadU32LE(r + 4);
  // The stored value is unsigned, so anything above 4, including a stored -1, reads as 0.
  c.timePosition = position <= 4 ? static_cast<int>(position) : 0;
  const auto maximum = static_cast<int32_t>(LoadU32LE(r + 8));
  const auto minimum = static_cast<int32_t>(LoadU32LE(r + 12));
  const auto weight = static_cast<int32_t>(LoadU32LE(r + 16));
  CPtzInfo p;
  p.maximum = maximum;
  // A stored 0 keeps CPtzInfo's own default for minimum and weight, which is what SetCamera writes
  // 0 for.
  if (minimum != 0) p.minimum = minimum;
  if (weight != 0) p.weight = weight;
  // Any weight outside 1..20 or out of order replaces all three with CPtzInfo's defaults, not just
  // the bad one; for example, maximum 10 with minimum 12 fails.
  const bool sane = p.minimum >= 1 && p.maximum <= 20 && p.minimum <= p.maximum && p.weight >= p.minimum &&
                    p.weight <= p.maximum;
  c.ptz = sane ? p : CPtzInfo{};
  return c;
}

void WcfFile::SetCamera(int index, const WcfCamera& c) {
  if (index < 0 || index > 5) return;
  uint8_t* r = bytes_.data() + static_cast<std::size_t>(index) * kWcfCameraSize;
  // Writing a camera marks its record in use. Byte 1 is overwritten with only the two mirror bits,
  // so both mirrors give 3 and any other bits there are cleared.
  r[0] = 1;
  r[1] = static_cast<uint8_t>((c.mirrorH ? 1 : 0) | (c.mirrorV ? 2 : 0));
  // A time position of 7 is stored as 4, and -2 as 0.
  StoreU32LE(r + 4, static_cast<uint32_t>(std::clamp(c.timePosition, 0, 4)));
  StoreU32LE(r + 8, static_cast<uint32_t>(c.ptz.maximum));
  StoreU32LE(r + 12, static_cast<uint32_t>(c.ptz.minimum == CPtzInfo{}.minimum ? 0 : c.ptz.minimum));
  StoreU32LE(r + 16, static_cast<uint32_t>(c.ptz.weight == CPtzInfo{}.weight ? 0 : c.ptz.weight));
}

WcfServer WcfFile::server() const {
  const uint8_t* s = bytes_.data() + kServerBase;
  return {Stored(s + kUserAt), Stored(s + kPasswordAt), Stored(s + kKeyAt)};
}

void WcfFile::SetServer(const WcfServer& v) {
  uint8_t* s = bytes_.data() + kServerBase;
  // An empty text is stored as "null", which server() reads back as empty.
  PutText(s + kUserAt, kWcfTextSize, v.user.empty() ? kWcfNoText : std::string_view(v.user));
  PutText(s + kPasswordAt, kWcfTextSize, v.password.empty() ? kWcfNoText : std::string_view(v.password));
  PutText(s + kKeyAt, kWcfTextSize, v.jpegKey.empty() ? kWcfNoText : std::string_view(v.jpegKey));
}

bool WcfFile::holdsCredentials() const {
  const WcfServer s = server();
  // A user id alone does not count, so SaveWcf leaves the mode alone for a file holding only a
  // user id.
  return !s.password.empty() || !s.jpegKey.empty();
}

Result<WcfFile> OpenWcf(const std::filesystem::path& file) {
  auto read = platform::ReadWholeFile(file);
  // A missing file is not an error: it continues as empty content, which FromBytes marks repaired,
  // so the defaults get created on disk.
  if (!read && read.error().code != platform::kErrNotFound)
    return MakeError(-1, "cannot read " + file.string() + ": " + read.error().message);
  const std::string empty;
  const std::string& content = read ? *read : empty;
  WcfFile f = WcfFile::FromBytes(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
  if (f.repaired()) {
    // The repaired file is written before it is returned, and a failed write fails the open.
    if (auto saved = SaveWcf(file, f); !saved) return saved.error();
  }
  return f;
}

Result<void> SaveWcf(const std::filesystem::path& file, const WcfFile& content) {
  if (content.holdsCredentials()) {
    // The mode is set before the content arrives: the rename keeps it, and no moment exists in
    // which the login is readable by others.
    platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // O_CREAT applies 0600 only when it creates the file; fchmod also narrows an existing file
    // that had a wider mode.
    if (!fd.valid() || ::fchmod(fd.get(), 0600) != 0)
      return MakeError(-1, "cannot protect " + file.string() + ": " + std::strerror(errno));
  }
  const auto& b = content.bytes();
  return platform::WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

}  // namespace qv::device
