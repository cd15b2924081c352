// player-cli frame: one record from any kind of source, written to a file.
#include <cstdio>

#include "common/frame_record.h"
#include "common/platform/atomic_file.h"
#include "player/cli/cli_commands.h"
#include "player/cli/cli_report.h"

namespace qv::player::cli {
namespace {

using nlohmann::json;

json Describe(std::span<const uint8_t> record, bool event) {
  json info = json::object();
  // Event records, and records shorter than a frame header, get an empty object, so the text form
  // below prints no site line.
  if (event || record.size() < kFrameHeaderSize) return info;
  const FrameHeaderView h(record.data());
  const CaptureTime t = h.Capture();
  char time[32];
  // The 32-byte buffer holds the fixed "YYYY-MM-DD HH:MM:SS.hh" form and its NUL.
  std::snprintf(time, sizeof time, "%04u-%02u-%02u %02u:%02u:%02u.%02u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.hundredths);
  info = {{"site", h.ServerIndex()}, {"camera", h.Camera()}, {"device", h.DeviceCode()}, {"time", time},
          {"signature", h.HasSignature()}};
  // The name blocks come from the record, so they are passed through JsonSafe before going into
  // JSON; a missing block leaves its key out.
  if (const auto s = FindNameBlock(record, kServerNameBlock)) info["serverName"] = JsonSafe(*s);
  if (const auto c = FindNameBlock(record, kCameraNameBlock)) info["cameraName"] = JsonSafe(*c);
  return info;
}

}  // namespace

int RunFrame(const FrameArgs& a, const Common& c, std::ostream& out, std::ostream& err) {
  int exitCode = 0;
  // A record request needs the login only, not the server's configuration.
  const auto source = OpenSource(a, c, out, err, exitCode, false);
  if (!source) return exitCode;
  // `event` selects an event record rather than a JPEG frame record at that file and offset.
  const auto fetched = source->FetchRecord(a.fileId, a.offset, a.event);
  if (!fetched) return Fail(c.json, out, err, fetched.error().message);
  const std::vector<uint8_t>& record = *fetched;
  // The whole record is written in one atomic call with the output path.
  auto written = platform::WriteFileAtomically(a.outPath, std::span<const uint8_t>(record));
  if (!written) return Fail(c.json, out, err, "cannot write " + a.outPath + ": " + written.error().message);
  // mediaType is 1 for an event record and 0 for a frame record.
  json report{{"source", a.source}, {"fileId", a.fileId}, {"offset", a.offset}, {"mediaType", a.event ? 1 : 0},
              {"bytes", record.size()}, {"out", a.outPath}, {"record", Describe(record, a.event)}};
  if (c.json) {
    out << report.dump(2) << "\n";
    return 0;
  }
  out << "wrote " << record.size() << " bytes (" << (a.event ? "event record" : "JPEG frame record") << ") to "
      << a.outPath << "\n";
  const json& info = report["record"];
  // "site" is present only when Describe read a frame header; the names default to empty strings
  // when their blocks were not found.
  if (info.contains("site"))
    out << "  site " << info["site"].get<int>() << " camera " << info["camera"].get<int>() << " at "
        << info["time"].get<std::string>() << "  \"" << info.value("serverName", "") << "\" / \""
        << info.value("cameraName", "") << "\"\n";
  return 0;
}

}  // namespace qv::player::cli
