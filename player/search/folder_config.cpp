/*
 * Decodes the 256-slot folder configuration into FolderServer entries, encodes single records for
 * writers of such files, and works out where the folder's catalogue belongs. FolderConfig::Load
 * chains these steps: it reads the whole file, keeps the servers plus a VideoServerTable keyed by
 * slot, then picks a catalogue path with CataloguePathFor and rebuilds the catalogue with
 * BuildCatalogue. Catalogue problems are only logged, so a load can report its servers even when
 * no catalogue was written.
 */
#include "player/search/folder_config.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/log.h"
#include "player/app/file_bytes.h"
#include "player/search/catalogue.h"

namespace qv::player {
namespace {

const Logger& Log() {
  static const Logger log("folderconfig");
  return log;
}

constexpr std::size_t kNameSize = 20;
constexpr std::size_t kCameraNameOffset = 100;
constexpr std::size_t kCameraStride = 960;

// Reading stops at the first NUL or after 20 bytes, so an unterminated name comes back as exactly
// 20 characters.
std::string Text(const uint8_t* p) {
  const auto* c = reinterpret_cast<const char*>(p);
  return std::string(c, std::find(c, c + kNameSize, '\0'));
}

// At most 19 bytes are copied. The NUL comes from the buffer already being zero, as the fresh
// vector in EncodeFolderRecord is.
void PutText(uint8_t* p, std::string_view text) {
  std::memcpy(p, text.data(), std::min(text.size(), kNameSize - 1));
}

FolderServer DecodeRecord(const uint8_t* p, int index) {
  FolderServer s;
  s.kind = static_cast<int16_t>(LoadU16LE(p));
  s.secondKind = s.kind == 2;
  // The site id is the slot number, not any field stored in the record.
  s.record.SetSiteId(static_cast<uint16_t>(index));
  s.record.SetModelCode(LoadU16LE(p + 2));
  s.record.SetName(Text(p + 4));
  s.record.SetAddress(LoadU32LE(p + 24));
  s.value28 = LoadU32LE(p + 28);
  s.value32 = static_cast<int16_t>(LoadU16LE(p + 32));
  s.text34 = Text(p + 34);
  s.text54 = Text(p + 54);
  s.value76 = static_cast<int16_t>(LoadU16LE(p + 76));
  for (int k = 0; k < kRecordCameras; ++k) {
    const std::string name = Text(p + kCameraNameOffset + kCameraStride * static_cast<std::size_t>(k));
    // For example, names "A", "", "C" give cameras = 1, and camera 3 is never set.
    if (name.empty()) break;  // counting stops at the first empty name
    s.record.SetCamera(k + 1, 1, name);
    s.cameras = k + 1;
  }
  return s;
}

}  // namespace

Result<std::vector<FolderServer>> DecodeFolderConfig(std::span<const uint8_t> bytes, const ModelTable* models) {
  // The message counts the whole records present. For example, 11696 bytes reads "holds 2 of 256
  // records".
  if (bytes.size() < kFolderConfigSize)
    return MakeError(-1, "rvs_qv.cfg holds " + std::to_string(bytes.size() / kFolderRecordSize) + " of 256 records");
  std::vector<FolderServer> servers;
  for (int i = 0; i < kFolderRecords; ++i) {
    const uint8_t* p = bytes.data() + static_cast<std::size_t>(i) * kFolderRecordSize;
    // Any nonzero kind is decoded as a server.
    if (LoadU16LE(p) == 0) continue;
    FolderServer s = DecodeRecord(p, i);
    // With a model table, a slot whose model is not found is dropped without a log entry; a null
    // table keeps every non-empty slot.
    if (models && !FindModel(*models, ModelLookupCode(s.record.ModelCode()))) continue;
    servers.push_back(std::move(s));
  }
  return servers;
}

std::vector<uint8_t> EncodeFolderRecord(const FolderServer& s) {
  std::vector<uint8_t> b(kFolderRecordSize);
  StoreU16LE(b.data(), static_cast<uint16_t>(s.kind));
  StoreU16LE(b.data() + 2, s.record.ModelCode());
  PutText(b.data() + 4, s.record.Name());
  StoreU32LE(b.data() + 24, s.record.Address());
  StoreU32LE(b.data() + 28, s.value28);
  StoreU16LE(b.data() + 32, static_cast<uint16_t>(s.value32));
  PutText(b.data() + 34, s.text34);
  PutText(b.data() + 54, s.text54);
  StoreU16LE(b.data() + 76, static_cast<uint16_t>(s.value76));
  for (int k = 0; k < kRecordCameras; ++k)
    if (const auto cam = s.record.Camera(k + 1))
      PutText(b.data() + kCameraNameOffset + kCameraStride * static_cast<std::size_t>(k), cam->name);
  return b;
}

std::string FolderCataloguePath(std::string_view configPath) {
  // A leading '/' marks a native path; anything else is handled as a drive-letter path.
  const bool native = !configPath.empty() && configPath.front() == '/';
  if (configPath.find(kFolderConfigName) != std::string_view::npos) {
    if (native) return std::string(FolderOf(configPath)) + "fimage/" + kIndexListName;
    if (!HasDriveRoot(configPath)) return {};
    // HasDriveRoot has vouched for the first three characters. For example, "D:\exp\rvs_qv.cfg"
    // gives "D:\fimage\rvs_idx_list.cfg".
    return std::string(configPath.substr(0, 3)) + "fimage\\" + kIndexListName;
  }
  // A drive-letter path without "rvs_qv.cfg" must contain both ":\" and a '.' somewhere, or no
  // catalogue path is made.
  if (!native && (configPath.find(":\\") == std::string_view::npos || configPath.find('.') == std::string_view::npos))
    return {};
  const std::string_view folder = FolderOf(configPath);
  if (folder.empty()) return {};
  return std::string(folder) + kIndexListName;
}

std::filesystem::path ExportedRecordingsFolder(const std::filesystem::path& config) {
  const std::filesystem::path folder = config.parent_path();
  // The configuration's own folder counts as the recordings folder only when it holds at least one
  // fi_NNNN.idx.
  return ListIndexNumbers(folder).empty() ? folder / "fimage" : folder;
}

std::string CataloguePathFor(std::string_view configPath, const NativePathFn& native) {
  std::string stored(configPath);
  // The drive-letter form lets DriveIndexOf in BuildCatalogue see the real letter. A native path
  // that `native` cannot map stays native, and its ids get drive C.
  if (!stored.empty() && stored.front() == '/')
    if (auto onDrive = DriveFormOf(std::filesystem::path(stored), native)) stored = std::move(*onDrive);
  const std::string folder(FolderOf(stored));
  if (folder.empty()) return FolderCataloguePath(stored);
  // The own folder is tried before its "fimage" subfolder; the first one that maps and holds index
  // files wins. The subfolder is joined with the stored path's own separator.
  for (const std::string& candidate : {folder, folder + "fimage" + SeparatorOf(stored)}) {
    const auto path = native(candidate);
    if (path && !ListIndexNumbers(*path).empty()) return candidate + kIndexListName;
  }
  return FolderCataloguePath(stored);
}

int FolderConfig::Load(std::string_view configPath, const NativePathFn& native) {
  servers_.clear();
  table_.Clear();
  cataloguePath_.clear();
  const auto path = native(configPath);
  // Path-mapping and read errors both travel as a Result, so one warning path reports either. At
  // most 256 records' worth of bytes is read.
  auto bytes = path ? ReadFileBytes(*path, kFolderConfigSize, false) : Result<std::vector<uint8_t>>(path.error());
  if (!bytes) Log().Trace("RVS QV Config file open error!!!\n");
  auto servers = bytes ? DecodeFolderConfig(*bytes, models_) : Result<std::vector<FolderServer>>(bytes.error());
  // servers_, table_ and cataloguePath_ were cleared above, so a failed load leaves them all
  // empty.
  if (!servers) {
    Log().Warning(servers.error().message);
    return -1;
  }
  servers_ = std::move(*servers);
  // The table gets copies of the records in slot order, so Find returns the lowest slot for a site
  // id.
  for (const FolderServer& s : servers_) table_.Add(s.record);
  cataloguePath_ = CataloguePathFor(configPath, native);
  if (cataloguePath_.empty()) {
    Log().Warning("no catalogue path for " + std::string(configPath));
  } else if (auto built = BuildCatalogue(cataloguePath_, native); !built) {
    Log().Warning("catalogue " + cataloguePath_ + ": " + built.error().message);
  }
  // The server count is returned even when the catalogue could not be built.
  return static_cast<int>(servers_.size());
}

}  // namespace qv::player
