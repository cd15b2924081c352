// The event log list's texts: the text of an event code and the four cells of an event record
// (time, server id, camera id, event), and the column widths the option bits choose. The code
// table and the cell formats are the export's, which makes the captions of a recording from
// the same texts.
//
// Threads: pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qv::player::engine {

inline constexpr int kLogRows = 30;            // the list shows the newest 30 events
inline constexpr int kEventRecordSize = 20;    // the record the cells read

// Column option bits.
inline constexpr int32_t kLogTime = 1;
inline constexpr int32_t kLogServer = 2;
inline constexpr int32_t kLogCamera = 4;
inline constexpr int32_t kLogEvent = 8;

// The text of an event code: bits 24-30 the category, bits 0-23 a running number (bit 31
// clear, the category's base is taken off) or the text's index (bit 31 set). "----" for a
// category without texts or an index past its table; some codes have an empty text.
std::string EventCodeText(uint32_t code);

struct EventCells {
  std::string time;    // "%b %d,%Y %H:%M:%S" of the event's time, local, English months
  std::string server;  // "%d" for 0-255, "-" for -1, "x" otherwise
  std::string camera;  // "x" when server or camera is out of range, "-" for -1, else "%d"
  std::string event;   // EventCodeText
};
// The cells of an event record (little-endian: int16 server, int8 camera at 2, uint32 code at
// 4, int32 time at 8). A record shorter than 20 bytes gives empty cells.
EventCells EventRecordCells(std::span<const uint8_t> record);

// The widths of "Time", "Server", "Camera" and "Event" for the option bits (0: hidden).
std::array<int, 4> LogColumnWidths(int32_t bits);

}  // namespace qv::player::engine
