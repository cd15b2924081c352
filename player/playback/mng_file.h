// `CMngFile`: the reader of a managed store, whose recording files are named by file ids
// through its catalogue ("SavedList.bin": D:\REDO_STORAGE\Manager\REC_nnnn.*;
// "rvs_idx_list.cfg": fi_NNNN.* next to the catalogue). Keeps one data file and one event
// file open and reopens only when the file id changes.
#pragma once

#include <string>

#include "player/app/path_map.h"
#include "player/playback/file_handle.h"
#include "player/playback/record_reader.h"

namespace qv::player {

class CMngFile : public RecordFile {
 public:
  // `native` turns the stored paths of the store into native ones; `showMessage` receives the
  // message of an undefined media type.
  CMngFile(NativePathFn native, MessageFn showMessage);

  // Remembers the catalogue path (stored form) and marks the reader open. Returns 1.
  int Open(std::string_view cataloguePath);

  int64_t Seek(int64_t offset, int origin, uint8_t media, uint32_t fileId) override;
  int Read(std::span<uint8_t> buffer, uint8_t media) override;
  void Close() override;

  bool is_open() const { return open_; }
  const std::string& cataloguePath() const { return catalogue_; }

 private:
  // Opens the file of `ext` for `fileId` into `file` unless it is already open for it.
  bool Reopen(ReaderFile& file, uint32_t fileId, const char* ext);

  NativePathFn native_;
  MessageFn showMessage_;
  bool open_ = false;
  std::string catalogue_;
  ReaderFile data_;    // ".fjp"
  ReaderFile events_;  // ".fle"
};

}  // namespace qv::player
