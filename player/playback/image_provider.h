// The remote reader: asks a recording server ("Network Image Provider") for one record at a
// time over a connection that stays open between records. Each request is 36 bytes (message
// head and the current play-list item); each reply is a message head and the record.
//
// Results: the record's length; -1 the connection failed; -5 the server has no such record;
// -6 an unexpected reply (another type, or a record that would not fit the buffer). After any
// negative result the connection is closed; Fetch reconnects for the next record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/index_entry.h"
#include "player/remote/socket_connection.h"

namespace qv::player {

class ImageProviderConnection {
 public:
  explicit ImageProviderConnection(TimeLimits limits = {}) : limits_(limits) {}

  // Connects to the recording server within the connect limit. 0 or -1.
  int Connect(std::string_view address, uint16_t port);

  // The item whose other fields travel with each request (the pump's current play-list item).
  void SetRequest(const PlayItem& item) { request_ = item; }
  // Sets the request's media type and file id, and its record offset (mode 0) or moves it by
  // `offset` (mode 1). Returns the resulting offset.
  int32_t SetPosition(uint32_t fileId, uint8_t media, int32_t offset, int mode);

  // Sends the request and reads one reply into `buffer` (normally 102,400 bytes; a 20-byte
  // event record and its payload for media type 1). See the results above; media types other
  // than 0 and 1 send nothing and give -6.
  int ReadRecord(std::span<uint8_t> buffer);

  // Connects when needed, positions at `item` and reads its record.
  int Fetch(std::string_view address, uint16_t port, const PlayItem& item, std::span<uint8_t> buffer);

  void Close() { conn_.Close(); }
  bool connected() const { return conn_.connected(); }

 private:
  int Fail(int result) {
    conn_.Close();
    return result;
  }
  int ReadImage(uint32_t total, std::span<uint8_t> buffer);
  int ReadEvent(uint32_t total, std::span<uint8_t> buffer);

  TimeLimits limits_;
  SocketConnection conn_;
  PlayItem request_;
};

}  // namespace qv::player
