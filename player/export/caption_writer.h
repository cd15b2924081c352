// The caption file written beside an AVI file: a SAMI document whose captions are the event
// records met while the frames were recorded, each timed by the frames written so far. Every
// caption shows the last four events, oldest first.
//
// The files are those of the original platform's text mode: every "\r\n" of the texts below
// goes to the file as CR CR LF, which players of these files have always read.
//
// One writer per AVI writer; not thread-safe (its owner's thread only).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv::player {

inline constexpr const char* kMsgCaptionCreate = "Fail caption file creation.";

// The head and tail of a SAMI document, as written (before the text-mode line ends).
extern const std::string_view kSamiHead;
extern const std::string_view kSamiTail;

inline constexpr int kCaptionRingLines = 4;
inline constexpr std::size_t kCaptionLineBytes = 128;  // 127 characters and the terminator

class CaptionWriter {
 public:
  CaptionWriter();
  ~CaptionWriter();
  CaptionWriter(const CaptionWriter&) = delete;
  CaptionWriter& operator=(const CaptionWriter&) = delete;

  // The caption file of `aviPath`: the path without its last four characters, then ".smi"
  // ("gate.avi" -> "gate.smi").
  static std::string CaptionPath(std::string_view aviPath);

  // Creates the caption file of `aviPath` (replacing one that exists), writes the head and
  // empties the ring. An error (with the system's reason) when it cannot be created or
  // written; the writer then stays closed and every other call does nothing.
  Result<void> Open(std::string_view aviPath);
  // Milliseconds per frame = 1000 / (streamRate / 100), integer division (3000 gives 33).
  void SetRate(int streamRate);
  // Appends the caption text of the event record (20 bytes or more) to the pending text: the
  // parts chosen by `bits` (time, server, camera, event), each followed by three blanks.
  // 0 when `record` is shorter than an event record, else 1.
  int Compose(std::span<const uint8_t> record, int32_t bits);
  // Writes the pending text as one caption at frames written x milliseconds per frame + 1,
  // with the ring of the last four captions, then clears the pending text. The file is
  // flushed, so captions up to a crash stay readable.
  Result<void> Write();
  // One more video frame was written (the recorder counts, not the writer).
  void AddFrame() { ++framesWritten_; }
  // Writes the tail and closes; resets the ring position, the rate and the frame count.
  Result<void> Close();

  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  int framesWritten() const { return framesWritten_; }
  int msPerFrame() const { return msPerFrame_; }
  const std::string& pending() const { return pending_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // Writes `text` with every "\n" as "\r\n"; false on a write error.
  bool Put(std::string_view text);
  Error WriteError() const;

  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string path_;
  std::string pending_;
  int msPerFrame_ = 0;
  int framesWritten_ = 0;
  std::array<std::array<char, kCaptionLineBytes>, kCaptionRingLines> ring_{};
  int ringPos_ = 0;
};

}  // namespace qv::player
