/*
 * Builds the fixtures for the recording store's tests. Home creates a throwaway folder and points
 * QV_HOME at it. It writes registry.ini and drives.ini there, so code under test finds its storage
 * and drive folders inside it. The frame builders encode a real JPEG picture and wrap it in an
 * encoded frame header, with optional extension bytes and name blocks. ReadRecording walks an .idx
 * file's fixed-size entries and parses the record each entry points to in the matching .fjp file.
 * A Home must outlive anything using its paths, because its destructor deletes the folder and
 * restores QV_HOME.
 */
#include "record_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "common/jpeg_codec.h"
#include "common/platform/registry.h"
#include "common/recording_names.h"

namespace qv::record::test {

namespace fs = std::filesystem;

Home::Home(const std::string& letters) {
  std::random_device rd;
  // A random value plus the process id keeps folders of repeated runs and parallel test processes
  // apart.
  path_ = fs::temp_directory_path() / ("qv-record-" + std::to_string(rd()) + std::to_string(::getpid()));
  fs::create_directories(path_);
  // The previous QV_HOME is saved so the destructor can restore it, or unset the variable when
  // there was none.
  if (const char* h = std::getenv("QV_HOME")) {
    hadHome_ = true;
    oldHome_ = h;
  }
  ::setenv("QV_HOME", path_.c_str(), 1);
  // The storage folder name written here is the "Storage" that Home::Folder joins, so the two must
  // change together.
  std::ofstream reg(path_ / "registry.ini");
  reg << "[HKLM\\Software\\Halvorn Dudo\\Mirado IE-A]\nPath - Storage = Storage\nPath - Config = Config\n";
  std::ofstream drives(path_ / "drives.ini");
  drives << "[drives]\n";
  // Each letter gets its own folder and two drives.ini lines. Letter C, for example, writes "C =
  // <home>/drives/C" and "C.type = HDD".
  for (char l : letters) {
    fs::create_directories(Drive(l));
    drives << l << " = " << Drive(l).string() << "\n" << l << ".type = HDD\n";
  }
}

Home::~Home() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (hadHome_)
    ::setenv("QV_HOME", oldHome_.c_str(), 1);
  else
    ::unsetenv("QV_HOME");
}

// Opens a new DriveMap from the home folder on every call, so it reflects drives.ini as it is at
// that moment.
platform::DriveMap Home::Drives() const { return platform::DriveMap::Open(path_).value(); }

namespace {

// Fills a packed BGR buffer whose three bytes per pixel share one grey level, cycling through
// seven levels from o.shade. With shade 100, pixels read 100, 101 … 106, then 100 again. The
// buffer is then encoded at quality 80.
std::vector<uint8_t> Picture(const FrameOptions& o, std::size_t padding) {
  std::vector<uint8_t> bgr(static_cast<std::size_t>(o.width * o.height * 3));
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(o.shade + (i / 3) % 7);
  std::vector<uint8_t> jpeg;
  JpegEncoder enc;
  EXPECT_TRUE(enc.EncodeBgr(bgr.data(), o.width, o.height, static_cast<std::size_t>(o.width) * 3, 80, false, jpeg).ok());
  if (padding > 0) {  // a comment segment right after the start-of-image marker
    // This is a JPEG comment segment: marker FF FE, then a big-endian length that counts its own
    // two bytes plus the payload. Padding 1000 therefore stores 1002, and the segment adds
    // padding+4 bytes in all.
    std::vector<uint8_t> com = {0xFF, 0xFE, static_cast<uint8_t>((padding + 2) >> 8), static_cast<uint8_t>(padding + 2)};
    com.resize(4 + padding, 'x');
    // Offset 2 is just after the two-byte start-of-image marker, so the picture stays a valid
    // JPEG.
    jpeg.insert(jpeg.begin() + 2, com.begin(), com.end());
  }
  return jpeg;
}

// A record is laid out as the encoded header, then the tail parts (extension bytes, server name
// block, camera name block, in that order), then the JPEG without its first two bytes. A flag bit
// is set for each tail part present, so a reader knows what follows the header.
std::vector<uint8_t> Frame(const FrameOptions& o, const std::vector<uint8_t>& jpeg) {
  FrameHeader h;
  h.camera = o.camera;
  h.serverIndex = o.site;
  h.deviceCode = 0x0104;
  h.inputs = o.inputs;
  h.motion = o.motion;
  h.time = o.time;
  h.zeroByte = 0x5A;  // the recorder stores 0 here
  std::vector<uint8_t> tail;
  if (o.extension) {
    h.flags |= frame_flags::kExtension;
    tail.insert(tail.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  }
  if (!o.blocks.empty()) {
    h.flags |= frame_flags::kServerName;
    auto b = MakeNameBlock(kServerNameBlock, o.blocks[0]);
    tail.insert(tail.end(), b.begin(), b.end());
  }
  // The camera name block is written only when a second name is given; a single name yields only a
  // server name block.
  if (o.blocks.size() > 1) {
    h.flags |= frame_flags::kCameraName;
    auto b = MakeNameBlock(kCameraNameBlock, o.blocks[1]);
    tail.insert(tail.end(), b.begin(), b.end());
  }
  // headerLength counts the bare header plus the tail. totalLength counts the whole record: the
  // encoded header, the tail, and the JPEG minus its two-byte start marker. This matches exactly
  // the bytes appended below.
  h.headerLength = static_cast<uint16_t>(kBareHeaderLength + tail.size());
  h.totalLength = static_cast<uint32_t>(kFrameHeaderSize + tail.size() + jpeg.size() - 2);
  const auto head = EncodeFrameHeader(h);
  std::vector<uint8_t> record(head.begin(), head.end());
  record.insert(record.end(), tail.begin(), tail.end());
  record.insert(record.end(), jpeg.begin() + 2, jpeg.end());
  return record;
}

}  // namespace

std::vector<uint8_t> MakeFrame(const FrameOptions& o) { return Frame(o, Picture(o, 0)); }

// A bare frame is measured first, then padding is chosen so the comment segment's padding+4 bytes
// make up the difference. With bare 700 and size 3000, padding is 2296 and the frame comes out at
// 3000. Sizes below bare+8 fail the expectation.
std::vector<uint8_t> MakeFrameOfSize(std::size_t size, uint16_t camera) {
  FrameOptions o;
  o.camera = camera;
  const std::size_t bare = MakeFrame(o).size();
  EXPECT_GE(size, bare + 8);
  return Frame(o, Picture(o, size - bare - 4));
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file yields an empty vector, because the failed stream ends the
  // iteration at once.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Stops at the first entry whose offset lies outside the data file or whose record does not parse,
// and records a test failure. Each returned frame holds the record's totalLength bytes starting at
// its entry's offset.
std::vector<StoredFrame> ReadRecording(const fs::path& folder, int number) {
  const auto data = ReadBytes(folder / RecordingFileName(number, "fjp"));
  const auto index = ReadBytes(folder / RecordingFileName(number, "idx"));
  EXPECT_EQ(index.size() % kIndexEntrySize, 0u);
  std::vector<StoredFrame> frames;
  // The earlier size check has already flagged a trailing partial entry; this condition just skips
  // it.
  for (std::size_t at = 0; at + kIndexEntrySize <= index.size(); at += kIndexEntrySize) {
    const IndexEntry e = DecodeIndexEntry(index.data() + at);
    if (e.offset >= data.size()) {
      ADD_FAILURE() << "entry " << at / 20 << " points past the data file";
      break;
    }
    const std::span<const uint8_t> rest(data.data() + e.offset, data.size() - e.offset);
    auto layout = ParseFrameRecord(rest);
    if (!layout) {
      ADD_FAILURE() << "entry " << at / 20 << ": " << layout.error().message;
      break;
    }
    frames.push_back({e, std::vector<uint8_t>(rest.begin(), rest.begin() + layout->totalLength)});
  }
  return frames;
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code form, a missing folder gives an empty list. Sorting makes comparisons
  // independent of directory order.
  for (const auto& f : fs::directory_iterator(folder, ec)) names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qv::record::test
