/*
 * Builds display strings from a frame record. It reads the header's capture time, walks its
 * type-length name entries for the server and camera names, and turns the motion and input bits
 * into event text. The DI count comes from the model table.
 */
#include "player/playback/frame_text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/byte_order.h"
#include "common/frame_record.h"

namespace qv::player {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "JUL", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The text of the first name entry of `type` after the fixed header. The walk stops when the
// next entry would start at or beyond header length + 4, or at a malformed entry.
std::string NameEntry(std::span<const uint8_t> record, uint8_t type) {
  // The walk ends at the big-endian header length plus 4, clamped to the record size so a short
  // record is never read past its end.
  const std::size_t headerEnd = std::min<std::size_t>(4u + LoadU16BE(record.data() + frame_offset::kHeaderLength), record.size());
  std::size_t pos = kFrameHeaderSize;
  while (pos + 2 <= headerEnd) {
    const uint8_t entryType = record[pos];
    const std::size_t length = record[pos + 1];
    // Each entry is a type byte, a total length byte, then text. A length under 2 would not
    // advance the walk, and one past the header end would overrun it, so either stops the walk.
    if (length < 2 || length > headerEnd - pos) break;
    if (entryType == type) {
      std::size_t n = 0;
      while (n < length - 2 && record[pos + 2 + n] != 0) ++n;
      // The text ends at the first zero byte or at the entry's end, whichever comes first.
      return std::string(reinterpret_cast<const char*>(record.data() + pos + 2), n);
    }
    pos += length;
  }
  return {};
}

}  // namespace

const char* MonthAbbreviation(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : ""; }

std::string EventText(uint8_t motion, uint8_t inputs, int diCount) {
  std::string text;
  for (int bit = 0; bit < 6; ++bit)
    if (motion & (1u << bit)) text += "M" + std::to_string(bit + 1);
  // The space is always written, so no motion bits and a DI count of 0 give a single " ".
  text += ' ';
  // Inputs past the sixth are never shown: a DI count of 8 prints Di1 to Di6 only.
  for (int n = 1; n <= std::min(diCount, 6); ++n)
    text += "Di" + std::to_string(n) + ((inputs & (1u << (n - 1))) ? "o" : "c");
  return text;
}

int DiCount(const ModelTable* models, uint16_t modelId) {
  if (!models) return 0;
  const ModelEntry* m = FindModel(*models, ModelLookupCode(modelId));
  return m ? m->inputs : 0;
}

std::string PlayListTimeText(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  // localtime_r fills the local tm, so concurrent callers share no static result; a time it cannot
  // convert gives "".
  if (!localtime_r(&t, &tm)) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %02d,%04d %02d:%02d:%02d", MonthAbbreviation(tm.tm_mon + 1), tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string TimeOverlayText(std::span<const uint8_t> record) {
  if (record.size() < kFrameHeaderSize) return {};
  const CaptureTime t = FrameHeaderView(record.data()).Capture();
  if (t.month < 1 || t.month > 12) return {};
  char buf[64];
  // Hundredths become milliseconds, so 37 hundredths print as .370.
  std::snprintf(buf, sizeof buf, "%s %02d,%04d %02d:%02d:%02d.%03d", MonthAbbreviation(t.month), t.day, t.year, t.hour,
                t.minute, t.second, t.hundredths * 10);
  return buf;
}

std::string ImageInfoText(std::span<const uint8_t> record, int64_t playListTime, const ModelTable* models) {
  if (record.size() < kFrameHeaderSize) return {};
  const FrameHeaderView h(record.data());
  if (!h.HasSignature()) return {};
  std::string server, camera;
  // With a shorter header both names stay empty, and the line begins with four blanks.
  if (h.HeaderLength() >= 57) {
    server = NameEntry(record, kServerNameBlock);
    camera = NameEntry(record, kCameraNameBlock);
  }
  const std::string events = EventText(h.Motion(), h.Inputs(), DiCount(models, h.DeviceCode()));
  if (playListTime < 0) return server + "  " + camera + "  " + events;
  return server + "  " + camera + "  " + PlayListTimeText(playListTime) + "  " + events;
}

}  // namespace qv::player
