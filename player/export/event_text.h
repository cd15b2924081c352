// Event records as the player shows them: the text of an event code, the cell texts of the
// event log list and of the captions (time, server id, camera id, event), and the four column
// option bits that choose which of them are shown. Pure functions; thread-safe.
//
// An event code (uint32) holds a category in bits 24-30 and a number in bits 0-23. With bit 31
// set the number is the index of the text within its category; with bit 31 clear it is a
// running event number, and the index is the number minus the category's base.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::player {

inline constexpr std::string_view kNoEventText = "----";

// Column option bits (held in the document, shared by the event log and the captions).
inline constexpr int32_t kColumnTime = 1;
inline constexpr int32_t kColumnServer = 2;
inline constexpr int32_t kColumnCamera = 4;
inline constexpr int32_t kColumnEvent = 8;
inline constexpr int32_t kAllColumns = kColumnTime | kColumnServer | kColumnCamera | kColumnEvent;

// The event record at the start of an event block (little-endian, 20 bytes).
inline constexpr std::size_t kEventRecordBytes = 20;
struct EventRecord {
  int16_t server = -1;   // 0-255, -1 for none
  int8_t camera = -1;    // 0-5, -1 for none
  uint32_t code = 0;
  int32_t time = 0;      // seconds since 1970 UTC
};
// nullopt when fewer than 20 bytes are given.
std::optional<EventRecord> DecodeEventRecord(std::span<const uint8_t> bytes);

// The text of `code`; "----" when its category has no table or the index is not below the
// category's count; an empty text for the two unnamed disk events.
std::string_view EventText(uint32_t code);

// Column "Server": "%d" for 0-255, "-" for -1, "x" otherwise.
std::string ServerColumnText(int16_t server);
// Column "Camera": "x" when the server id is outside -1..255 or the camera outside -1..5;
// "-" for camera -1; "%d" otherwise.
std::string CameraColumnText(int16_t server, int8_t camera);
// Column "Time": "%b %d,%Y %H:%M:%S" of the local time of `time` ("May 06,2024 07:08:09"),
// with the English month names whatever the process locale.
std::string LogTimeText(int64_t time);
// The caption's time: "%m/%d/%y, %H:%M:%S" of the local time of `time`.
std::string CaptionTimeText(int64_t time);

// Widths of the columns "Time", "Server", "Camera", "Event" for `bits`: 100, 40, 40, 150 when
// shown, 0 when hidden.
std::array<int, 4> ColumnWidths(int32_t bits);

}  // namespace qv::player
