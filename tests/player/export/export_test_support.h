// Support of the export tests: a temporary folder of each test's own, the real peers that
// check what we write (ffprobe and ffmpeg for AVI files, djpeg for JPEG pictures), pictures
// with texture, and recordings with frames and event records read through a play list.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/export/play_list_source.h"
#include "player/playback/dir_file.h"
#include "player/search/result_store.h"
#include "player/test_recordings.h"

namespace qv::testing {

// Polls `pred` every 5 ms until it holds (true) or `limit` has passed (false). The limit only
// ends a test that is stuck; no test measures time with it.
template <class Pred>
bool PollUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The bytes of a file ("" when it cannot be read).
std::vector<uint8_t> FileBytes(const std::filesystem::path& path);
// The position of the first `fourcc` chunk id in `bytes` at or after `from`, or npos.
std::size_t FindId(const std::vector<uint8_t>& bytes, const char* fourcc, std::size_t from = 0);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs `command` with /bin/sh; its standard output. `exitCode` gets the exit status.
std::string Shell(const std::string& command, int* exitCode = nullptr);
// The file's path quoted for the shell.
std::string Quote(const std::filesystem::path& path);

// What ffprobe says of the first video stream (every frame counted by decoding it).
struct ProbeInfo {
  std::string codecTag;   // "MP42", "CRAM"
  std::string codecName;  // "msmpeg4v2", "msvideo1"
  int width = 0;
  int height = 0;
  std::string frameRate;  // r_frame_rate, "5/1"
  int headerFrames = -1;  // nb_frames (from the headers)
  int readFrames = -1;    // nb_read_frames (decoded)
};
ProbeInfo Probe(const std::filesystem::path& avi);
// ffmpeg's complaints while it decodes every frame ("" when none).
std::string DecodeErrors(const std::filesystem::path& avi);
// Expects an AVI whose headers claim `frames` frames, all of which ffmpeg decodes cleanly.
void ExpectWholeFrames(const std::filesystem::path& avi, int frames);

// An RGB picture (PPM P6) as ffmpeg or djpeg writes it.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};
Rgb ReadPpm(const std::filesystem::path& ppm);
// PSNR of the luminance of two pictures of one size (0 when they differ in size).
double LumaPsnr(const Rgb& a, const Rgb& b);
// Frame `index` of an AVI decoded by ffmpeg; the picture of a JPEG file decoded by djpeg.
Rgb AviFrame(const std::filesystem::path& avi, int index, const std::filesystem::path& scratch);
Rgb DjpegPicture(const std::filesystem::path& jpeg);

// BGR pixels with texture (gradients, edges and some noise), top row first.
std::vector<uint8_t> TexturedPicture(int width, int height, int seed);

// A recording of camera 1 in `folder` with its play list, read through a PlayListSource.
class TestRecording {
 public:
  explicit TestRecording(const std::filesystem::path& folder);
  ~TestRecording();

  // Appends a frame of width x height taken at `writeTime` (index time, seconds), its header
  // time `ms` milliseconds into 2024-05-06 07:00. Returns the record.
  std::vector<uint8_t> AddFrame(int width, int height, uint32_t writeTime, int64_t ms = 0, int seed = 0);
  // Appends an event record (server, camera, code, time) at `writeTime`.
  void AddEvent(int16_t server, int8_t camera, uint32_t code, int32_t time, uint32_t writeTime);
  // Searches the recording and opens its play list and source.
  qv::player::ExportSource& Source();
  int items();
  const std::filesystem::path& dataPath() const { return dataPath_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path dataPath_;
  std::unique_ptr<RecordingWriter> writer_;
  std::unique_ptr<qv::player::ResultStore> store_;
  std::unique_ptr<qv::player::CPlayList> list_;
  std::unique_ptr<qv::player::CDirFile> reader_;
  std::unique_ptr<qv::player::PlayListSource> source_;
};

}  // namespace qv::testing
