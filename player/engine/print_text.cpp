/*
 * Builds the lines printed above a frame. A centred title comes first. The status line and the two
 * time lines follow only when the record parses as a frame header that carries the server's
 * signature. Last come the non-empty descriptions, each cut short. The two local helpers format
 * the times: the recording time arrives as seconds and is turned into local calendar time, while
 * the server time is read from the capture fields stored in the header.
 */
#include "player/engine/print_text.h"

#include <cstdio>
#include <ctime>

#include "common/frame_record.h"
#include "player/playback/frame_text.h"

namespace qv::player::engine {
namespace {

std::string RecordingTimeLine(int64_t time) {
  const char* label = "Recording time : ";
  // Zero or negative seconds means no time was captured, so no date is formatted at all.
  if (time <= 0) return std::string(label) + "no captured recording time";
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  // localtime_r converts into the local time zone; tm_year counts from 1900 and tm_mon from 0,
  // hence the +1900 and +1 below.
  localtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s %04d/%02d/%02d %02d:%02d:%02d", label, tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string ServerTimeLine(const CaptureTime& c) {
  char buf[96];
  // Hundredths are printed as milliseconds: 42 hundredths show as 420 after the seconds.
  std::snprintf(buf, sizeof buf, "%s %04d/%02d/%02d %02d:%02d:%02d:%03d", "Server time : ", c.year, c.month, c.day,
                c.hour, c.minute, c.second, c.hundredths * 10);
  return buf;
}

}  // namespace

std::vector<PrintLine> PrintTextBlock(const Engine& engine, std::span<const uint8_t> record, int64_t recordingTime,
                                      const std::string& title, const std::string& description1,
                                      const std::string& description2) {
  std::vector<PrintLine> lines{{title, true, kPrintTitleAdvance}};
  const auto header = FrameHeaderView::Of(record);
  if (header && header->HasSignature()) {
    // The input count comes from the device model's table, so the status text shows as many input
    // flags as that model has.
    const int diCount = DiCount(&engine.models(), header->DeviceCode());
    lines.push_back({"Status : " + EventText(header->Motion(), header->Inputs(), diCount), false, kPrintLineAdvance});
    lines.push_back({RecordingTimeLine(recordingTime), false, kPrintLineAdvance});
    lines.push_back({ServerTimeLine(header->Capture()), false, kPrintLineAdvance});
  }
  for (const std::string* d : {&description1, &description2})
    if (!d->empty()) lines.push_back({"Description : " + d->substr(0, kDescriptionMax), false, kPrintLineAdvance});
  return lines;
}

}  // namespace qv::player::engine
