// Test recordings in the control's format, written with the common helpers: frame records
// (frame header, server and camera name blocks, a real JPEG from the encoder), recording file
// pairs REC_nnnn.fjp/.idx, event files (.fle/.cud), stores recorded by the control and
// exported folders (rvs_qv.cfg, fimage/fi_NNNN.*).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/frame_record.h"
#include "common/index_entry.h"

namespace qv::testing {

struct FrameSpec {
  uint16_t site = 0;
  uint16_t camera = 1;
  uint16_t device = 0x04;
  std::string server = "Lobby";
  std::string cameraName = "Door";
  CaptureTime time{2024, 5, 6, 7, 8, 9, 10};
  uint8_t inputs = 0;
  uint8_t motion = 0;
  uint32_t writeTime = 1714979289;  // index entry time (seconds since 1970)
  uint8_t shade = 128;              // grey level of the picture
  int width = 32;
  int height = 24;
};

// A stored frame record: header with both name blocks, then the JPEG after its SOI marker.
std::vector<uint8_t> MakeFrameRecord(const FrameSpec& spec);
// The same with the picture given: spec.width x spec.height BGR pixels, top row first.
std::vector<uint8_t> MakeFrameRecord(const FrameSpec& spec, const std::vector<uint8_t>& bgr);

// Appends records to a recording pair `folder`/REC_nnnn.fjp and .idx (both created empty).
class RecordingWriter {
 public:
  RecordingWriter(const std::filesystem::path& folder, int number);
  // Appends one record and its index entry; returns the record's offset.
  uint32_t Append(const FrameSpec& spec);
  uint32_t Append(const std::vector<uint8_t>& record, const IndexEntry& entry);
  std::filesystem::path DataPath() const;
  std::filesystem::path IndexPath() const;

 private:
  std::filesystem::path base_;  // without extension
  uint32_t size_ = 0;
};

// An event record in `base`.fle (20 bytes, payload offset at 12, length at 16) with its
// payload appended to `base`.cud; returns the record's offset in the ".fle" file.
uint32_t AppendEvent(const std::filesystem::path& base, const std::vector<uint8_t>& payload);

// A fresh empty folder for the running test, under a folder of a unique name that the test
// process removes when it ends.
std::filesystem::path FreshFolder(const std::string& name);

// The control's store: `root`/Storage/<serverFolder>/REC_0000.* with `frames` records of
// cameras 1 and 2 alternating. Returns the server folder.
std::filesystem::path WriteRecordedStore(const std::filesystem::path& root, const std::string& serverFolder,
                                         uint16_t site, int frames);

// An exported folder: `root`/rvs_qv.cfg with `servers` (slot, name, model, camera names) and
// `root`/fimage/fi_0001.* with `frames` records of site `servers[0].slot`.
struct ExportServer {
  int slot = 0;
  std::string name;
  uint16_t model = 0x04;
  std::vector<std::string> cameras;
};
void WriteExportedFolder(const std::filesystem::path& root, const std::vector<ExportServer>& servers, int frames);

}  // namespace qv::testing
