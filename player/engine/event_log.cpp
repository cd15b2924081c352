#include "player/engine/event_log.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "common/byte_order.h"

namespace qv::player::engine {
namespace {

struct Category {
  int base;
  std::vector<const char*> texts;
};

const std::array<Category, 7>& Categories() {
  static const std::array<Category, 7> table{{
      {0, {"Unknown", "Manager start", "Manager shutdown"}},
      {3, {"New server registration", "Server deletion", "Server name change", "Server Port number change"}},
      {7,
       {"Camera name change", "Recording speed change", "Recording condition change",
        "Motion detection condition change", "Camera configuration change", "Camera addition to display group",
        "Camera removal from display group", "Camera group creation", "Camera group removal"}},
      {16,
       {"Event driven recording start", "Schedule recording start", "Schedule record stop", "Manual recording start",
        "Manual recording stop", "Recording is started", "Recording is started", "Recording is started",
        "Event driven recording stop", "Motion detection start", "Motion detection stop", "PTZ activation",
        "PTZ stop", "Beep alarm start", "Beep alarm stop", "Alarm output start", "Alarm output stop"}},
      {33,
       {"The recording disk drive is changed", "HDD configuration change", "", "", "Disk circulation start",
        "Disk connection fail", "There are no disks to record", "The all assigned HDD space is occupied",
        "There is some error on disk", "The error is detected on disk", "HDD Usage goes over 90%",
        "HDD Usage goes over 80%", "HDD Usage goes over 70%"}},
      {39, {"Server disconnected", "Server reconnected", "Video detection fail"}},
      {42, {"Admin password change", "QLNK server address change", "Some information is sent by email"}},
  }};
  return table;
}

std::string TimeCell(int32_t time) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = time;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %02d,%04d %02d:%02d:%02d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

std::string EventCodeText(uint32_t code) {
  const uint32_t category = (code >> 24) & 0x7F;
  int64_t index = code & 0xFFFFFF;
  if (category >= Categories().size()) return "----";
  const Category& c = Categories()[category];
  if (!(code & 0x80000000u)) index -= c.base;
  if (index < 0 || index >= static_cast<int64_t>(c.texts.size())) return "----";
  return c.texts[static_cast<std::size_t>(index)];
}

EventCells EventRecordCells(std::span<const uint8_t> record) {
  EventCells cells;
  if (record.size() < static_cast<std::size_t>(kEventRecordSize)) return cells;
  const int server = static_cast<int16_t>(LoadU16LE(record.data()));
  const int camera = static_cast<int8_t>(record[2]);
  const bool serverValid = server >= -1 && server <= 255;
  cells.time = TimeCell(static_cast<int32_t>(LoadU32LE(record.data() + 8)));
  cells.server = server == -1 ? "-" : serverValid ? std::to_string(server) : "x";
  cells.camera = !serverValid || camera < -1 || camera > 5 ? "x" : camera == -1 ? "-" : std::to_string(camera);
  cells.event = EventCodeText(LoadU32LE(record.data() + 4));
  return cells;
}

std::array<int, 4> LogColumnWidths(int32_t bits) {
  return {bits & kLogTime ? 100 : 0, bits & kLogServer ? 40 : 0, bits & kLogCamera ? 40 : 0, bits & kLogEvent ? 150 : 0};
}

}  // namespace qv::player::engine
