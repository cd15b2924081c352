/*
 * Thin wrappers route the event log's texts and widths to the export's event code, so the log list
 * and the captions share one table. The static_asserts stop the build if the column bits or record
 * size drift from the export's.
 */
#include "player/engine/event_log.h"

#include "player/export/event_text.h"

namespace qv::player::engine {

static_assert(kLogTime == qv::player::kColumnTime && kLogServer == qv::player::kColumnServer &&
              kLogCamera == qv::player::kColumnCamera && kLogEvent == qv::player::kColumnEvent);
static_assert(kEventRecordSize == static_cast<int>(qv::player::kEventRecordBytes));

std::string EventCodeText(uint32_t code) { return std::string(qv::player::EventText(code)); }

EventCells EventRecordCells(std::span<const uint8_t> record) {
  const auto r = qv::player::DecodeEventRecord(record);
  // A record that fails to decode gives four empty cells.
  if (!r) return {};
  return {qv::player::LogTimeText(r->time), qv::player::ServerColumnText(r->server),
          qv::player::CameraColumnText(r->server, r->camera), EventCodeText(r->code)};
}

std::array<int, 4> LogColumnWidths(int32_t bits) { return qv::player::ColumnWidths(bits); }

}  // namespace qv::player::engine
