// Helpers of the recording store's tests: a QV_HOME of its own with the control's registry key
// and drive folders, received frames around real JPEG pictures, and a reader of recording pairs
// built on the common frame and index code only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/frame_record.h"
#include "common/index_entry.h"
#include "common/platform/drive_map.h"
#include "common/platform/recording_ui_sink.h"

namespace qv::record::test {

inline constexpr const char* kServerFolder = "0000df";

// A temporary QV_HOME (set in the environment while the object lives) with registry.ini
// (storage "Storage", config "Config") and drives.ini naming each letter of `letters` as a
// fixed disk under home/drives/<letter>. Removed with its content on destruction.
class Home {
 public:
  explicit Home(const std::string& letters = "C");
  ~Home();
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Drive(char letter) const { return path_ / "drives" / std::string(1, letter); }
  // home/drives/<letter>/Storage/0000df
  std::filesystem::path Folder(char letter) const { return Drive(letter) / "Storage" / kServerFolder; }
  std::filesystem::path ConfigFolder() const { return path_ / "Config-0"; }
  platform::DriveMap Drives() const;

 private:
  std::filesystem::path path_;
  std::string oldHome_;
  bool hadHome_ = false;
};

struct FrameOptions {
  uint16_t camera = 1;
  uint16_t site = 3;
  uint8_t inputs = 0;
  uint8_t motion = 0;
  uint8_t shade = 100;       // grey level of the picture
  int width = 32;
  int height = 24;
  bool extension = false;    // 8 extension bytes after the fixed header
  std::vector<std::string> blocks;  // names already in the header: server, then camera
  CaptureTime time{2026, 12, 12, 10, 20, 30, 40};
};

// A received record: the 60-byte header (header length 56 + extension + blocks), then a real
// JPEG picture from its first segment on. The total length field is the record's size.
std::vector<uint8_t> MakeFrame(const FrameOptions& o);
// A record of a given size (at least 2 KB): a picture padded inside a comment segment.
std::vector<uint8_t> MakeFrameOfSize(std::size_t size, uint16_t camera = 1);

// One record read back: its bytes and its index entry.
struct StoredFrame {
  IndexEntry entry;
  std::vector<uint8_t> record;
};

// Reads REC_nnnn.fjp/.idx of `folder` with the common code: every entry's record, checked to be
// a whole record whose total length matches (ADD_FAILURE otherwise).
std::vector<StoredFrame> ReadRecording(const std::filesystem::path& folder, int number);

// Names of the files in a folder, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& folder);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);

}  // namespace qv::record::test
