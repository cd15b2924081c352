/*
 * Loads and serves the recordings behind a simulated recording server. Load chooses between two
 * sources: an exported folder, recognised by its folder configuration file, or a tree of server
 * folders found by walking subfolders. Either way the result is a list of files, each a numeric
 * file id plus a base path to which extensions are added. For a recorded tree, the video-server
 * list is built from the first usable frame of each camera. Search, ReadImage and ReadEvent reread
 * the files from disk on every call and keep no other state than the server and file lists.
 */
#include "tools/qvsim/nip/nip_store.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "common/byte_order.h"
#include "common/frame_record.h"
#include "common/recording_names.h"
#include "player/app/file_bytes.h"
#include "player/search/catalogue.h"
#include "player/search/condition_matcher.h"
#include "player/search/folder_config.h"

namespace qvsim {
namespace fs = std::filesystem;
using qv::player::kConditionSize;
using qv::player::VideoServerRecord;

namespace {

// A frame record whose total length is larger than this is treated as absent.
constexpr std::size_t kMaxRecord = 102400;
// Depth 0 is the given folder itself, so folders down to three levels below it are searched.
constexpr int kMaxDepth = 3;

// Reads `size` bytes at `offset` of `file`; fewer when the file ends first.
std::vector<uint8_t> ReadAt(const fs::path& file, int64_t offset, std::size_t size) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  // A negative offset, a file that cannot be opened or a failed seek gives an empty result.
  if (!in || offset < 0 || !in.seekg(offset)) return {};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // The result is cut to the bytes actually read, so a read near the end of the file returns fewer
  // bytes than asked for.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<uint8_t> ReadWhole(const fs::path& file) {
  // Files of up to 2^30 bytes are read. A read that fails gives an empty vector, so that file
  // contributes no index entries.
  auto bytes = qv::player::ReadFileBytes(file, std::size_t{1} << 30);
  return bytes ? std::move(*bytes) : std::vector<uint8_t>{};
}

// A folder counts as a server folder when it directly holds a 12-character file that
// ParseRecordingNumber accepts and that ends in ".idx". Its name is not checked.
void FindServerFolders(const fs::path& folder, int depth, std::vector<fs::path>& out) {
  std::error_code ec;
  bool hasRecordings = false;
  std::vector<fs::path> children;
  // An iteration error stops the listing of that folder without reporting it.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec))
      children.push_back(it->path());
    else if (name.size() == 12 && qv::ParseRecordingNumber(name) && name.ends_with(".idx"))
      hasRecordings = true;
  }
  // A folder that has recordings is still descended into, so nested server folders are found as
  // well.
  if (hasRecordings) out.push_back(folder);
  if (depth == kMaxDepth) return;
  // Sorting the subfolders fixes the order of the server folders, and that order sets their drive
  // indices.
  std::sort(children.begin(), children.end());
  for (const fs::path& c : children) FindServerFolders(c, depth + 1, out);
}

}  // namespace

qv::Result<NipStore> NipStore::Load(const fs::path& folder, const qv::player::ModelTable* models) {
  NipStore store;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return qv::MakeError(-1, folder.string() + " is not a folder");
  const fs::path config = folder / qv::player::kFolderConfigName;
  // If the existence check itself fails, the folder is treated as a recorded tree.
  auto loaded = fs::exists(config, ec) ? store.LoadExported(config, models) : store.LoadRecorded(folder);
  if (!loaded) return loaded.error();
  return store;
}

qv::Result<void> NipStore::LoadRecorded(const fs::path& folder) {
  std::vector<fs::path> serverFolders;
  FindServerFolders(folder, 0, serverFolders);
  if (serverFolders.empty()) return qv::MakeError(-1, "no recordings (REC_nnnn.idx) under " + folder.string());
  // The drive index takes a letter's place, which limits the count to 26.
  if (serverFolders.size() > 26) return qv::MakeError(-1, "more than 26 server folders under " + folder.string());
  for (std::size_t drive = 0; drive < serverFolders.size(); ++drive) {
    std::vector<int> numbers;
    std::error_code ec;
    for (fs::directory_iterator it(serverFolders[drive], ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() == 12 && name.ends_with(".idx"))
        if (const auto n = qv::ParseRecordingNumber(name)) numbers.push_back(*n);
    }
    std::sort(numbers.begin(), numbers.end());
    for (int n : numbers) {
      // The drive goes in the top byte and the recording number in the low bits. For example,
      // drive 1 with REC_0007 gives 0x01000007.
      StoreFile f{static_cast<uint32_t>(drive) << 24 | static_cast<uint32_t>(n),
                  serverFolders[drive] / qv::RecordingFileName(n, "idx")};
      // The base path drops ".idx" so each reader can add its own extension.
      f.base.replace_extension();
      files_.push_back(f);
      // files_.back() is used because ReadImage finds the file by id in files_.
      AddServersFromRecords(files_.back());
    }
  }
  return {};
}

void NipStore::AddServersFromRecords(const StoreFile& file) {
  const std::vector<uint8_t> index = ReadWhole(fs::path(file.base).replace_extension(".idx"));
  for (std::size_t at = 0; at + qv::kIndexEntrySize <= index.size(); at += qv::kIndexEntrySize) {
    const qv::IndexEntry e = qv::DecodeIndexEntry(index.data() + at);
    // Entries are skipped unless the upper bits of camera equal kMediaJpeg and camera lies in 1-6.
    if ((e.camera >> 8) != qv::kMediaJpeg || e.camera < 1 || e.camera > 6) continue;
    auto server = std::find_if(servers_.begin(), servers_.end(),
                               [&](const VideoServerRecord& r) { return r.SiteId() == e.serverIndex; });
    // Once a camera is marked present, its later frames are skipped, so each camera reads only its
    // first readable frame.
    if (server != servers_.end() && server->Camera(e.camera)->value == 1) continue;
    // The index offset is narrowed to the 32-bit signed type that ReadImage takes.
    const auto record = ReadImage(file.fileId, static_cast<int32_t>(e.offset));
    if (!record) continue;
    const auto header = qv::FrameHeaderView::Of(*record);
    if (server == servers_.end()) {
      servers_.emplace_back();
      server = servers_.end() - 1;
      server->SetSiteId(e.serverIndex);
      server->SetModelCode(header->DeviceCode());
      // Server fields come from the first readable frame of that site. Without a server name
      // block, the name is "Site N".
      server->SetName(qv::FindNameBlock(*record, qv::kServerNameBlock).value_or("Site " + std::to_string(e.serverIndex)));
    }
    // A camera without a name block is named "Camera N", for example "Camera 3".
    server->SetCamera(e.camera, 1, qv::FindNameBlock(*record, qv::kCameraNameBlock).value_or("Camera " + std::to_string(e.camera)));
  }
}

qv::Result<void> NipStore::LoadExported(const fs::path& config, const qv::player::ModelTable* models) {
  // The configuration file is read up to the folder-configuration size.
  auto bytes = qv::player::ReadFileBytes(config, qv::player::kFolderConfigSize, false);
  if (!bytes) return bytes.error();
  auto servers = qv::player::DecodeFolderConfig(*bytes, models);
  if (!servers) return servers.error();
  for (const auto& s : *servers) servers_.push_back(s.record);
  const fs::path images = qv::player::ExportedRecordingsFolder(config);
  for (int n : qv::player::ListIndexNumbers(images)) {
    char name[16];
    std::snprintf(name, sizeof name, "fi_%04d", n);
    // Exported files sit on drive C, whose index is 'C' - 'A' = 2. File 12 therefore gets id
    // 0x0200000C and base fimage/fi_0012.
    files_.push_back(StoreFile{static_cast<uint32_t>('C' - 'A') << 24 | static_cast<uint32_t>(n), images / name});
  }
  return {};
}

const StoreFile* NipStore::FindFile(uint32_t fileId) const {
  // The search is linear and returns the first file with that id, or null.
  for (const StoreFile& f : files_)
    if (f.fileId == fileId) return &f;
  return nullptr;
}

std::vector<qv::PlayItem> NipStore::Search(std::span<const std::array<uint8_t, kConditionSize>> conditions) const {
  std::vector<qv::player::SearchCondition> list;
  // Each raw condition is decoded separately and then handed to one matcher.
  for (const auto& bytes : conditions) list.push_back(qv::player::DecodeCondition(bytes));
  qv::player::ConditionMatcher matcher(std::move(list));
  std::vector<qv::PlayItem> items;
  for (const StoreFile& f : files_) {
    const std::vector<uint8_t> index = ReadWhole(fs::path(f.base).replace_extension(".idx"));
    // The index is reread on every search, and any partial entry at its end is ignored.
    for (std::size_t at = 0; at + qv::kIndexEntrySize <= index.size(); at += qv::kIndexEntrySize)
      if (conditions.empty() || matcher.Matches(index.data() + at))
        items.push_back(qv::PlayItemFromIndex(index.data() + at, f.fileId));
  }
  return items;
}

std::optional<std::vector<uint8_t>> NipStore::ReadImage(uint32_t fileId, int32_t offset) const {
  const StoreFile* f = FindFile(fileId);
  if (!f) return std::nullopt;
  const fs::path data = fs::path(f->base).replace_extension(".fjp");
  // The fixed-size frame header is read first, to learn the record's total length.
  std::vector<uint8_t> head = ReadAt(data, offset, qv::kFrameHeaderSize);
  if (head.size() < qv::kFrameHeaderSize) return std::nullopt;
  // The total length is stored big-endian, unlike the little-endian protocol fields.
  const uint32_t total = qv::LoadU32BE(head.data() + qv::frame_offset::kTotalLength);
  // A length shorter than the header or larger than kMaxRecord means there is no record.
  if (total < qv::kFrameHeaderSize || total > kMaxRecord) return std::nullopt;
  std::vector<uint8_t> record = ReadAt(data, offset, total);
  // A record cut short by the end of the file is treated as absent.
  if (record.size() != total) return std::nullopt;
  return record;
}

std::optional<std::vector<uint8_t>> NipStore::ReadEvent(uint32_t fileId, int32_t offset) const {
  const StoreFile* f = FindFile(fileId);
  if (!f) return std::nullopt;
  // The first 20 bytes are the event record in the ".fle" file.
  std::vector<uint8_t> record = ReadAt(fs::path(f->base).replace_extension(".fle"), offset, 20);
  if (record.size() != 20) return std::nullopt;
  // Bytes 12 and 16 of the event record hold the little-endian offset and length of its payload in
  // the ".cud" file.
  const auto at = static_cast<int32_t>(qv::LoadU32LE(record.data() + 12));
  const auto length = static_cast<int32_t>(qv::LoadU32LE(record.data() + 16));
  // Payloads of 0-36 bytes are accepted. For example, a length of 8 gives a 28-byte result.
  if (at < 0 || length < 0 || length > 36) return std::nullopt;
  const std::vector<uint8_t> payload = ReadAt(fs::path(f->base).replace_extension(".cud"), at, static_cast<std::size_t>(length));
  if (payload.size() != static_cast<std::size_t>(length)) return std::nullopt;
  // The event record is returned with its payload appended directly after it.
  record.insert(record.end(), payload.begin(), payload.end());
  return record;
}

}  // namespace qvsim
