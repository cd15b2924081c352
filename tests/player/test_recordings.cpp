/*
 * Builds recordings on disk for tests: MakeFrameRecord wraps a freshly encoded JPEG in a frame
 * header and two name blocks, RecordingWriter appends such records to a data file and one 20-byte
 * entry per record to its index file, and AppendEvent does the same for event records and their
 * payloads. WriteRecordedStore and WriteExportedFolder combine these into whole folders, the
 * latter also writing a folder config and renaming its pair. FreshFolder gives each test its own
 * folder under one temporary root shared by the process. A RecordingWriter tracks the data size
 * itself, so it must be the only writer of the pair it truncated.
 */
#include "player/test_recordings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/byte_order.h"
#include "common/jpeg_codec.h"
#include "common/platform/temp_home.h"
#include "common/recording_names.h"
#include "player/search/folder_config.h"

namespace qv::testing {
namespace fs = std::filesystem;

std::vector<uint8_t> MakeFrameRecord(const FrameSpec& spec) {
  // A uniform picture of width*height*3 BGR bytes, all spec.shade: the default 32x24 gives 2304
  // bytes of 128.
  return MakeFrameRecord(spec, std::vector<uint8_t>(static_cast<std::size_t>(spec.width * spec.height * 3), spec.shade));
}

std::vector<uint8_t> MakeFrameRecord(const FrameSpec& spec, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> jpeg;
  JpegEncoder encoder;
  // EXPECT_TRUE records a failure but lets the record be built anyway.
  EXPECT_TRUE(encoder.EncodeBgr(pixels.data(), spec.width, spec.height, static_cast<std::size_t>(spec.width) * 3, 80,
                                false, jpeg));
  FrameHeader h;
  h.deviceCode = spec.device;
  h.serverIndex = spec.site;
  h.camera = spec.camera;
  h.time = spec.time;
  h.inputs = spec.inputs;
  h.motion = spec.motion;
  // The length covers the bare header and both name blocks, the two parts announced by the flags
  // below.
  h.headerLength = kBareHeaderLength + 2 * kNameBlockSize;
  h.flags = frame_flags::kServerName | frame_flags::kCameraName;
  // A 700-byte JPEG gives rest 698 and a totalLength of 4 + headerLength + 698.
  const std::size_t rest = jpeg.size() - 2;  // the JPEG without its start-of-image marker
  h.totalLength = static_cast<uint32_t>(4 + h.headerLength + rest);
  std::vector<uint8_t> record;
  const auto header = EncodeFrameHeader(h);
  record.insert(record.end(), header.begin(), header.end());
  // The server name block is written before the camera name block.
  for (const auto& block : {MakeNameBlock(kServerNameBlock, spec.server), MakeNameBlock(kCameraNameBlock, spec.cameraName)})
    record.insert(record.end(), block.begin(), block.end());
  // Skips the two SOI bytes that rest left out of the length.
  record.insert(record.end(), jpeg.begin() + 2, jpeg.end());
  return record;
}

// The name is built with the "idx" extension and then stripped, leaving a base that DataPath and
// IndexPath extend.
RecordingWriter::RecordingWriter(const fs::path& folder, int number) : base_(folder / RecordingFileName(number, "idx")) {
  base_.replace_extension();
  fs::create_directories(folder);
  // Each temporary stream creates or truncates its file and closes at the end of the statement, so
  // the pair starts empty and matches size_ of 0.
  std::ofstream(DataPath(), std::ios::binary | std::ios::trunc);
  std::ofstream(IndexPath(), std::ios::binary | std::ios::trunc);
}

fs::path RecordingWriter::DataPath() const { return fs::path(base_).replace_extension(".fjp"); }
fs::path RecordingWriter::IndexPath() const { return fs::path(base_).replace_extension(".idx"); }

uint32_t RecordingWriter::Append(const std::vector<uint8_t>& record, const IndexEntry& entry) {
  // The offset is the data size before this record: the first record gets 0, and a 900-byte first
  // record makes the next one 900.
  const uint32_t offset = size_;
  std::ofstream(DataPath(), std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(record.data()),
                                                                    static_cast<std::streamsize>(record.size()));
  IndexEntry e = entry;
  e.offset = offset;
  const auto bytes = EncodeIndexEntry(e);
  std::ofstream(IndexPath(), std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(bytes.data()), 20);
  size_ += static_cast<uint32_t>(record.size());
  return offset;
}

uint32_t RecordingWriter::Append(const FrameSpec& spec) {
  const auto record = MakeFrameRecord(spec);
  // The entry comes from the record's own header and spec.writeTime; its offset argument of 0 is
  // overwritten by the other overload.
  return Append(record, MakeIndexEntry(FrameHeaderView(record.data()), spec.writeTime, 0));
}

uint32_t AppendEvent(const fs::path& base, const std::vector<uint8_t>& payload) {
  const fs::path fle = fs::path(base).replace_extension(".fle"), cud = fs::path(base).replace_extension(".cud");
  std::error_code ec;
  // Both sizes are read before appending: the .fle size becomes the returned offset and the .cud
  // size the payload offset, so after two events a third returns 40.
  const auto fleSize = static_cast<uint32_t>(fs::exists(fle) ? fs::file_size(fle) : 0);
  const auto cudSize = static_cast<uint32_t>(fs::exists(cud) ? fs::file_size(cud) : 0);
  // Bytes 0 to 11 of the event record stay zero.
  uint8_t record[20] = {};
  StoreU32LE(record + 12, cudSize);
  StoreU32LE(record + 16, static_cast<uint32_t>(payload.size()));
  std::ofstream(fle, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(record), 20);
  std::ofstream(cud, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(payload.data()),
                                                             static_cast<std::streamsize>(payload.size()));
  return fleSize;
}

fs::path FreshFolder(const std::string& name) {
  // One folder of a unique name per test process, removed when the process ends.
  static const platform::test::TempFolder root("qv-player-test");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path folder = root.path() /
                    (std::string(info ? info->test_suite_name() : "x") + "." + (info ? info->name() : "y") + "." + name);
  // Removing first makes a second call with the same name within one test start empty again.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

fs::path WriteRecordedStore(const fs::path& root, const std::string& serverFolder, uint16_t site, int frames) {
  const fs::path folder = root / "Storage" / serverFolder;
  RecordingWriter w(folder, 0);
  for (int i = 0; i < frames; ++i) {
    FrameSpec s;
    s.site = site;
    // Camera 1 for even i, 2 for odd i, named Door and Yard.
    s.camera = static_cast<uint16_t>(1 + i % 2);
    s.cameraName = s.camera == 1 ? "Door" : "Yard";
    s.writeTime += static_cast<uint32_t>(i);
    // The cast wraps: i = 22 gives 260, stored as 4.
    s.shade = static_cast<uint8_t>(40 + i * 10);
    w.Append(s);
  }
  return folder;
}

void WriteExportedFolder(const fs::path& root, const std::vector<ExportServer>& servers, int frames) {
  fs::create_directories(root);
  // Zero-filled, so slots no server names stay zero; each record lands at slot *
  // kFolderRecordSize.
  std::vector<uint8_t> config(player::kFolderConfigSize);
  for (const ExportServer& s : servers) {
    player::FolderServer fs;
    fs.kind = 1;
    fs.record.SetName(s.name);
    fs.record.SetModelCode(s.model);
    // Cameras are numbered from 1 in the order of s.cameras.
    for (std::size_t c = 0; c < s.cameras.size(); ++c) fs.record.SetCamera(static_cast<int>(c + 1), 1, s.cameras[c]);
    const auto bytes = player::EncodeFolderRecord(fs);
    std::copy(bytes.begin(), bytes.end(), config.begin() + static_cast<std::ptrdiff_t>(s.slot * player::kFolderRecordSize));
  }
  std::ofstream(root / "rvs_qv.cfg", std::ios::binary).write(reinterpret_cast<const char*>(config.data()),
                                                              static_cast<std::streamsize>(config.size()));
  const fs::path images = root / "fimage";
  fs::create_directories(images);
  // Number 1 writes REC_0001, renamed below to the export's name.
  RecordingWriter w(images, 1);
  for (int i = 0; i < frames; ++i) {
    FrameSpec spec;
    // Every frame carries the first server's slot as its site, or 0 with no servers.
    spec.site = static_cast<uint16_t>(servers.empty() ? 0 : servers[0].slot);
    spec.writeTime += static_cast<uint32_t>(i);
    w.Append(spec);
  }
  // The recording pair of an export is named fi_NNNN, not REC_NNNN.
  for (const char* ext : {".fjp", ".idx"}) fs::rename(images / (std::string("REC_0001") + ext), images / (std::string("fi_0001") + ext));
}

}  // namespace qv::testing
