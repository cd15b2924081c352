// The live picture stream: one endless HTTP reply whose multipart body carries one picture per
// part. ReadFrame reads one record into a frame buffer straight from the source, checks the
// framing and learns the server's stream process id (`DaemonId`) from the part header that
// follows each picture. Runs on the stream thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "mirado/net/socket.h"

namespace qv::net {

// "--myboundary\r\nContent-type:image/jpeg\r\nDaemonId:0xDDDDDDDD\r\n\r\n": 62 bytes, the first
// 48 fixed.
inline constexpr std::string_view kBoundary = "--myboundary";
inline constexpr std::string_view kPartHeaderFixed = "--myboundary\r\nContent-type:image/jpeg\r\nDaemonId:";
inline constexpr std::size_t kPartHeaderSize = 62;
static_assert(kPartHeaderFixed.size() == 48);
// The first-frame search receives at most a part header and a fixed header per step.
inline constexpr std::size_t kSearchStep = 122;
// The gap left for a table area that did not travel (table mode bit 0 set).
inline constexpr std::size_t kTableGap = 603;
// Frame buffers of the session's pool.
inline constexpr std::size_t kFrameBufferSize = 100000;
// Bytes after a record that belong to the parser: the next part header, its first four later
// overwritten by the trailer.
inline constexpr std::size_t kTrailerSize = 4;

// Reads the next record into `buffer` (its whole size is the capacity). With `firstDone` 0 it
// first skips the reply header up to the first boundary (and sets `firstDone` to 1 when the
// record is in); otherwise the previous call has consumed this picture's part header (a failure
// sets `firstDone` back to 0). On success (0) the buffer holds the record, its total length
// field (offset 48) gives its length, and the next part header follows it; `daemonId` is taken
// from that header. A record whose table area did not travel is laid out with a 603-byte gap at
// offset 60 (its extension bytes at the start of the gap) and reads as header length 56 with
// the total length grown to match. Failures: -2 (receive failed or `timeoutMs` of silence
// inside a record), -3 (fixed part-header bytes differ, or a record that does not fit the buffer
// with the next part header), -10 (no boundary, and the reply said "Unauthorized"), -11 (no
// boundary otherwise). The buffer's content is undefined after a failure.
int ReadFrame(ByteSource& source, std::span<uint8_t> buffer, int& firstDone, uint32_t& daemonId,
              int timeoutMs = kNetTimeoutMs);

// ReadFrame with read-ahead. `have` bytes of this record (at most its 60-byte fixed header: the
// previous call's `nextHave`) are already at the start of `buffer`; they count only with
// `firstDone` 1. The receive that completes the record may also bring the start of the next
// record (at most 60 bytes) into `next`, a buffer of its own, and `nextHave` says how many
// (0 after a failure): the next call reads into `next` with that `have`. Over a socket this
// saves a receive per picture when pictures come back to back; no byte is copied.
int ReadFrame(ByteSource& source, std::span<uint8_t> buffer, std::size_t have, std::span<uint8_t> next,
              std::size_t& nextHave, int& firstDone, uint32_t& daemonId, int timeoutMs = kNetTimeoutMs);

// Writes the 4-byte trailer over the start of the part header after a record of `length` bytes:
// 0, 0, the record's digital input byte (offset 40), 0. The caller guarantees the room.
void WriteFrameTrailer(uint8_t* record, std::size_t length);

}  // namespace qv::net
