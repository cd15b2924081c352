// player-cli frame: one record from any of the three kinds of source, written to a file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/frame_record.h"
#include "common/platform/atomic_file.h"
#include "player/cli/cli_commands.h"
#include "player/cli/cli_report.h"
#include "player/cli/cli_source.h"
#include "player/playback/dir_file.h"
#include "player/playback/image_provider.h"
#include "player/playback/mng_file.h"
#include "common/recording_names.h"
#include "player/app/player_cfg.h"
#include "player/remote/rvs_conf.h"
#include "player/search/catalogue.h"

namespace qv::player::cli {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Fetched {
  int result = -1;        // length, or a reader's negative result
  std::string message;    // what to show when result < 0
};

Fetched FromRemote(const FrameArgs& a, const Common& c, const PlayItem& item, std::span<uint8_t> buffer) {
  RvsContext context;
  CRvsConf conf(&context);
  if (auto aimed = AimAtServer(a.source, a.relayHost, a.relayId, c, context, conf); !aimed)
    return {-2, aimed.error().message};
  if (const int login = conf.Login(); login != 0) return {login, std::string(RvsResultMessage(login))};
  ImageProviderConnection provider;
  const int n = provider.Fetch(conf.address, static_cast<uint16_t>(conf.port), item, buffer);
  if (n < 0) return {n, n == rvs_result::kNoConnection ? kMsgCannotConnect : kMsgCannotRead};
  return {n, {}};
}

Fetched FromFile(RecordFile& reader, const PlayItem& item, std::span<uint8_t> buffer) {
  const int n = item.mediaType == kMediaEvent ? FetchEventRecord(reader, item, buffer) : FetchJpegRecord(reader, item, buffer);
  if (n < 0) return {n, kMsgImageNotFound};
  return {n, {}};
}

Fetched Fetch(const FrameArgs& a, const Common& c, const PlayItem& item, std::span<uint8_t> buffer, std::ostream& err) {
  const MessageFn show = [&err](std::string_view text) { err << "player-cli: " << text << "\n"; };
  if (a.source.starts_with("nip://")) return FromRemote(a, c, item, buffer);
  if (a.source.find(kSavedListName) != std::string::npos || a.source.find(kIndexListName) != std::string::npos) {
    CMngFile reader(c.native, show);
    reader.Open(StoredForm(a.source));
    return FromFile(reader, item, buffer);
  }
  if (EndsWith(a.source, ".fjp") || EndsWith(a.source, ".idx")) {
    const auto stored = c.native(StoredForm(a.source));
    if (!stored) return {-2, stored.error().message};
    CDirFile reader(show);
    reader.Open(fs::path(*stored).replace_extension(".fjp"));  // either file names the pair
    return FromFile(reader, item, buffer);
  }
  return {-2, "\"" + a.source + "\" is not nip://host:port, a catalogue (SavedList.bin, rvs_idx_list.cfg) "
                                 "or a recording (.fjp, .idx)"};
}

json Describe(std::span<const uint8_t> record, bool event) {
  json info = json::object();
  if (event || record.size() < kFrameHeaderSize) return info;
  const FrameHeaderView h(record.data());
  const CaptureTime t = h.Capture();
  char time[32];
  std::snprintf(time, sizeof time, "%04u-%02u-%02u %02u:%02u:%02u.%02u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.hundredths);
  info = {{"site", h.ServerIndex()}, {"camera", h.Camera()}, {"device", h.DeviceCode()}, {"time", time},
          {"signature", h.HasSignature()}};
  if (const auto s = FindNameBlock(record, kServerNameBlock)) info["serverName"] = JsonSafe(*s);
  if (const auto c = FindNameBlock(record, kCameraNameBlock)) info["cameraName"] = JsonSafe(*c);
  return info;
}

}  // namespace

int RunFrame(const FrameArgs& a, const Common& c, std::ostream& out, std::ostream& err) {
  PlayItem item;
  item.fileId = a.fileId;
  item.offset = a.offset;
  item.mediaType = a.event ? kMediaEvent : kMediaJpeg;
  std::vector<uint8_t> buffer(a.event ? kEventBlockSize : kFrameBufferSize);
  const Fetched got = Fetch(a, c, item, buffer, err);
  if (got.result == -2 && !a.source.starts_with("nip://")) return Fail(c.json, out, err, got.message, 2);
  if (got.result < 0) return Fail(c.json, out, err, got.message);
  const std::span<const uint8_t> record(buffer.data(), static_cast<std::size_t>(got.result));
  auto written = platform::WriteFileAtomically(a.outPath, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
  if (!written) return Fail(c.json, out, err, "cannot write " + a.outPath + ": " + written.error().message);
  json report{{"source", a.source}, {"fileId", a.fileId}, {"offset", a.offset}, {"mediaType", item.mediaType},
              {"bytes", record.size()}, {"out", a.outPath}, {"record", Describe(record, a.event)}};
  if (c.json) {
    out << report.dump(2) << "\n";
    return 0;
  }
  out << "wrote " << record.size() << " bytes (" << (a.event ? "event record" : "JPEG frame record") << ") to "
      << a.outPath << "\n";
  const json& info = report["record"];
  if (info.contains("site"))
    out << "  site " << info["site"].get<int>() << " camera " << info["camera"].get<int>() << " at "
        << info["time"].get<std::string>() << "  \"" << info.value("serverName", "") << "\" / \""
        << info.value("cameraName", "") << "\"\n";
  return 0;
}

}  // namespace qv::player::cli
