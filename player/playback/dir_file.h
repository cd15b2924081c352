// `CDirFile`: the reader of a single recording picked in a folder (such as the control's
// REC_nnnn.fjp). Its event files are the data file's name with the extensions ".fle" and ".cud".
#pragma once

#include <filesystem>
#include <string>

#include "player/playback/file_handle.h"
#include "player/playback/record_reader.h"

namespace qv::player {

class CDirFile : public RecordFile {
 public:
  explicit CDirFile(MessageFn showMessage);

  // Remembers `path` (native) as the data file and derives the event file. Returns 1.
  int Open(const std::filesystem::path& path);

  // `fileId` is ignored: a single recording is one pair of files.
  int64_t Seek(int64_t offset, int origin, uint8_t media, uint32_t fileId = 0) override;
  int Read(std::span<uint8_t> buffer, uint8_t media) override;
  void Close() override;

  const std::filesystem::path& dataPath() const { return dataPath_; }
  const std::filesystem::path& eventPath() const { return eventPath_; }

 private:
  MessageFn showMessage_;
  bool open_ = false;
  std::filesystem::path dataPath_;
  std::filesystem::path eventPath_;
  ReaderFile data_;
  ReaderFile events_;
};

// The event file of a data file: its file name's extension replaced by ".fle" (only the file
// name is looked at, so a dot in a folder name is left alone).
std::filesystem::path EventPathOf(const std::filesystem::path& dataPath);

}  // namespace qv::player
