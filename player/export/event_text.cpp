/*
 * Turns the fields of a 20-byte event record into the texts of the event log and the captions.
 * DecodeEventRecord reads the little-endian fields, and EventText maps a code into one of seven
 * per-category tables. The column functions format the server, the camera and the local time as
 * cell texts. No function keeps state, and the tables are constant.
 */
#include "player/export/event_text.h"

#include <cstdio>
#include <ctime>

#include "common/byte_order.h"

namespace qv::player {
namespace {

// Each table is indexed by a text's position within its category; the repeated "Recording is
// started" entries of category 3 are separate codes with the same wording.
constexpr std::string_view kCategory0[] = {"Unknown", "Manager start", "Manager shutdown"};
constexpr std::string_view kCategory1[] = {"New server registration", "Server deletion", "Server name change",
                                           "Server Port number change"};
constexpr std::string_view kCategory2[] = {"Camera name change",
                                           "Recording speed change",
                                           "Recording condition change",
                                           "Motion detection condition change",
                                           "Camera configuration change",
                                           "Camera addition to display group",
                                           "Camera removal from display group",
                                           "Camera group creation",
                                           "Camera group removal"};
constexpr std::string_view kCategory3[] = {"Event driven recording start",
                                           "Schedule recording start",
                                           "Schedule record stop",
                                           "Manual recording start",
                                           "Manual recording stop",
                                           "Recording is started",
                                           "Recording is started",
                                           "Recording is started",
                                           "Event driven recording stop",
                                           "Motion detection start",
                                           "Motion detection stop",
                                           "PTZ activation",
                                           "PTZ stop",
                                           "Beep alarm start",
                                           "Beep alarm stop",
                                           "Alarm output start",
                                           "Alarm output stop"};
constexpr std::string_view kCategory4[] = {"The recording disk drive is changed",
                                           "HDD configuration change",
                                           "",
                                           "",
                                           "Disk circulation start",
                                           "Disk connection fail",
                                           "There are no disks to record",
                                           "The all assigned HDD space is occupied",
                                           "There is some error on disk",
                                           "The error is detected on disk",
                                           "HDD Usage goes over 90%",
                                           "HDD Usage goes over 80%",
                                           "HDD Usage goes over 70%"};
constexpr std::string_view kCategory5[] = {"Server disconnected", "Server reconnected", "Video detection fail"};
constexpr std::string_view kCategory6[] = {"Admin password change", "QLNK server address change",
                                           "Some information is sent by email"};

// base is the running event number of the category's first text; texts is its table.
struct Category {
  int64_t base;
  std::span<const std::string_view> texts;
};

// Categories 0-6; the bases of 4, 5 and 6 overlap, the category bits keep them apart.
constexpr Category kCategories[] = {{0, kCategory0},  {3, kCategory1},  {7, kCategory2}, {16, kCategory3},
                                    {33, kCategory4}, {39, kCategory5}, {42, kCategory6}};

// Indexed by tm_mon, which counts January as 0.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// localtime_r (POSIX) fills a local struct, so concurrent callers share no static buffer.
std::tm LocalTime(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::optional<EventRecord> DecodeEventRecord(std::span<const uint8_t> bytes) {
  if (bytes.size() < kEventRecordBytes) return std::nullopt;
  EventRecord r;
  // Bytes 0-1 are read unsigned and then cast, so 0xFFFF gives server -1. Byte 3 and bytes 12-19
  // are not read here.
  r.server = static_cast<int16_t>(LoadU16LE(bytes.data()));
  r.camera = static_cast<int8_t>(bytes[2]);
  r.code = LoadU32LE(bytes.data() + 4);
  // Bytes 8-11 as a signed count of seconds.
  r.time = static_cast<int32_t>(LoadU32LE(bytes.data() + 8));
  return r;
}

std::string_view EventText(uint32_t code) {
  // Masking with 0x7F drops bit 31, which only chooses how the number is read. Example: 0x03000010
  // gives category 3 and number 16; bit 31 is clear, so the index is 16 - 16 = 0, "Event driven
  // recording start". 0x83000002 uses index 2 directly, "Schedule record stop".
  const uint32_t category = (code >> 24) & 0x7F;
  const int64_t number = code & 0xFFFFFF;
  // Categories 7 to 127 have no table.
  if (category >= std::size(kCategories)) return kNoEventText;
  const Category& c = kCategories[category];
  const int64_t index = (code & 0x80000000u) ? number : number - c.base;
  // A running number below the base gives a negative index, caught here: 0x03000005 gives 5 - 16 =
  // -11, so "----".
  if (index < 0 || index >= static_cast<int64_t>(c.texts.size())) return kNoEventText;
  return c.texts[static_cast<std::size_t>(index)];
}

std::string ServerColumnText(int16_t server) {
  // -1 is checked before the range test, so it shows "-" rather than "x".
  if (server == -1) return "-";
  if (server < 0 || server > 255) return "x";
  return std::to_string(server);
}

std::string CameraColumnText(int16_t server, int8_t camera) {
  // The server is checked first: camera 2 of server 300 gives "x", and so does camera -1 of server
  // 300, before the "-" case is reached.
  if (server < -1 || server > 255 || camera < -1 || camera > 5) return "x";
  if (camera == -1) return "-";
  return std::to_string(camera);
}

std::string LogTimeText(int64_t time) {
  const std::tm tm = LocalTime(time);
  char text[48];
  // tm_mon % 12 keeps the table index within 0-11. Day, hour, minute and second are zero-padded to
  // two digits, and the year to four.
  std::snprintf(text, sizeof text, "%s %02d,%04d %02d:%02d:%02d", kMonths[tm.tm_mon % 12], tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string CaptionTimeText(int64_t time) {
  const std::tm tm = LocalTime(time);
  char text[48];
  // The month is tm_mon + 1 because tm counts from 0. The year is tm_year % 100, so 2024 gives 24.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d, %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::array<int, 4> ColumnWidths(int32_t bits) {
  // Example: bits 5 (time and camera) gives {100, 0, 40, 0}; bits above 8 are ignored.
  return {(bits & kColumnTime) ? 100 : 0, (bits & kColumnServer) ? 40 : 0, (bits & kColumnCamera) ? 40 : 0,
          (bits & kColumnEvent) ? 150 : 0};
}

}  // namespace qv::player
