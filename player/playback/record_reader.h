// The readers that turn "the record at this offset of this recording file" into bytes in
// memory, for the three kinds of source: a managed store named by a catalogue (CMngFile), a
// single recording picked in a folder (CDirFile) and a remote image provider
// (ImageProviderConnection). The two file readers share this interface; the pump thread of a
// playing window owns one reader and is its only user.
//
// Media types: 0 a JPEG frame record in the data file (".fjp"); 1 an event record, 20 bytes in
// the event index (".fle") whose payload (offset at 12, length at 16) lies in the event data
// file ("cud" extension).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/index_entry.h"

namespace qv::player {

inline constexpr std::size_t kFrameBufferSize = 102400;  // the largest record accepted
inline constexpr std::size_t kEventBlockSize = 56;       // an event record and a payload of up to 36
inline constexpr std::size_t kEventRecordSize = 20;

inline constexpr const char* kMsgUndefinedMediaMng =
    "Error from CDirFile::CMngFile()\n\nThis media type has not been defined.";
inline constexpr const char* kMsgUndefinedMediaDir =
    "Error from CDirFile::Seek()\n\nThis media type has not been defined.";
inline constexpr const char* kMsgImageNotFound = "Image Not Found";

// Shows a message box text to the user (the player's UI sink); tests record them.
using MessageFn = std::function<void(std::string_view text)>;

// Seek origins.
inline constexpr int kSeekBegin = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

class RecordFile {
 public:
  virtual ~RecordFile() = default;

  // Opens (or keeps open) the file of `media` for `fileId` (ignored by a single recording) and
  // positions it at `offset` from `origin`. The new position, or -1: reader not open, file id
  // out of range, undefined media type (a message is shown), file missing or unreadable, or a
  // position before the start. A failure leaves the reader's other file open and usable.
  virtual int64_t Seek(int64_t offset, int origin, uint8_t media, uint32_t fileId) = 0;

  // Media 0: reads up to `buffer.size()` bytes at the data file's position; the count.
  // Media 1: the 20-byte event record at the event file's position followed by its payload;
  // 20 + payload length, or -1 when the payload does not fit `buffer` or cannot be read.
  // -1 on any failure.
  virtual int Read(std::span<uint8_t> buffer, uint8_t media) = 0;

  // Closes both files and forgets the paths.
  virtual void Close() = 0;
};

// Fetches the JPEG frame record of `item` into `buffer` (normally kFrameBufferSize bytes):
// seek, the 60-byte header, the total length at offset 48 (60 to buffer.size() bytes, else
// "no frame"), the rest. The record's length, or -1 for "no frame".
int FetchJpegRecord(RecordFile& reader, const PlayItem& item, std::span<uint8_t> buffer);

// Fetches the event record of `item` into a 56-byte block: 20 + payload length, or -1 when
// the read did not give exactly that.
int FetchEventRecord(RecordFile& reader, const PlayItem& item, std::span<uint8_t> block);

}  // namespace qv::player
