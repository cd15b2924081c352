// The AVI (RIFF) file of an export: one video stream, every frame a key frame.
//
//   RIFF 'AVI '
//     LIST 'hdrl'  avih, LIST 'strl' (strh 'vids'/'MSVC', strf, indx reserved as JUNK),
//                  LIST 'odml' (dmlh)
//     LIST 'movi'  '00dc' chunks [ix00 once the file goes on in OpenDML]
//     idx1         (key-frame flag on every frame)
//   RIFF 'AVIX'    LIST 'movi' '00dc' chunks, ix00      (OpenDML parts, as many as needed)
//
// Crash safety: a frame chunk is written under the id "JUNK" and renamed to "00dc" only once
// all its bytes are in the file; the sizes and frame counts of the headers are raised only
// after that. So after a crash, a kill or a full disk at any point the file holds every frame
// its headers claim, a reader that walks the chunks skips a torn last chunk, and readers find
// the frames without idx1 (written by Close). A failed append removes its partial chunk.
//
// When the first RIFF would pass the AVI 1.0 size limit (1 GiB) the file goes on in OpenDML:
// the first part gets its ix00 and idx1, the reserved JUNK becomes the stream's super index
// 'indx', and each further part is a RIFF 'AVIX' closed by its own ix00.
//
// Not thread-safe: one owner thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/platform/unique_fd.h"
#include "common/result.h"

namespace qv::player {

inline constexpr uint64_t kAviRiffLimit = uint64_t{1} << 30;  // AVI 1.0: 1 GiB per RIFF
inline constexpr int kAviSuperIndexEntries = 256;              // OpenDML parts at most
inline constexpr uint32_t kAviTimeScale = 100;
inline constexpr uint32_t kAviHandlerMsvc = 0x4356534D;        // "MSVC", whatever the codec
inline constexpr uint32_t kAviFlagHasIndex = 0x10;
inline constexpr uint32_t kAviIndexKeyFrame = 0x10;
inline constexpr int kAviErrHeaders = -10;  // Create: the file exists but its headers could not be written

// A FourCC from its four characters ("MP42").
constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// The stream format: the frame size and rate, and the codec's format header fields.
struct AviStreamFormat {
  int width = 0;
  int height = 0;
  int fps = 30;                      // stream rate = 100 x fps over scale 100
  uint32_t compression = 0;          // strf biCompression, the codec's FourCC
  uint16_t bitCount = 24;            // strf biBitCount
  std::vector<uint8_t> palette;      // 4 bytes per colour entry (bit counts of 8 or less)
};

struct AviLimits {
  uint64_t riffLimit = kAviRiffLimit;  // tests make it small to reach OpenDML quickly
  int superIndexEntries = kAviSuperIndexEntries;
};

class AviFile {
 public:
  AviFile() = default;
  ~AviFile();  // closes (as Close) when still open; errors are logged
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  // Creates `path` (replacing a file there) and writes the headers for `format`. An error
  // with the system's reason when it cannot; nothing is then left open.
  Result<void> Create(const std::string& path, const AviStreamFormat& format, AviLimits limits = {});
  // Appends one frame (a key frame). On an error the file keeps every earlier frame and
  // stays open, so Close can still finish it.
  Result<void> Append(std::span<const uint8_t> frame);
  // Writes the index (idx1, or the last part's ix00), fixes the header fields, syncs and
  // closes. Whatever fails, the file keeps every frame its headers claim.
  Result<void> Close();

  bool is_open() const { return fd_.valid(); }
  int frames() const { return frames_; }
  int parts() const { return parts_; }          // RIFF parts so far (1 until OpenDML)
  uint64_t size() const { return end_; }
  const std::string& path() const { return path_; }

 private:
  struct Entry {
    uint64_t pos;   // of the chunk header
    uint32_t size;  // of the frame data
  };
  Result<void> WriteAt(uint64_t pos, std::span<const uint8_t> bytes);
  Result<void> Put32(uint64_t pos, uint32_t value);
  // Appends a chunk at the end: written as JUNK, renamed to `id` once whole.
  Result<void> AppendChunk(uint32_t id, std::span<const uint8_t> body);
  Result<void> UpdateCounts();
  bool NeedsNewPart(uint64_t chunkBytes) const;
  Result<void> EndPart();
  Result<void> StartPart();
  Result<void> WriteIdx1();
  Result<void> WriteIx00();
  Error Failed(const char* what, int errnum) const;

  platform::UniqueFd fd_;
  std::string path_;
  AviLimits limits_;
  uint64_t end_ = 0;            // where the next chunk goes
  // Positions of the header fields that grow with the file.
  uint64_t avihFlagsPos_ = 0, avihFramesPos_ = 0, avihBufferPos_ = 0;
  uint64_t strhLengthPos_ = 0, strhBufferPos_ = 0;
  uint64_t indxPos_ = 0, dmlhFramesPos_ = 0;
  // The current part: its RIFF and movi list, frames and index entries.
  uint64_t partPos_ = 0, moviPos_ = 0;
  std::vector<Entry> entries_;
  int frames_ = 0, firstPartFrames_ = 0, parts_ = 0;
  uint32_t largest_ = 0;
};

}  // namespace qv::player
