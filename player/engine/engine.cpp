/*
 * Builds the Engine's shared state (model table, stored-to-native path mapping, play-list folder)
 * and holds the free parsing helpers the faces use for typed times and file ids. Create fills the
 * state once; after that, the accessors only read it. LazyDrivePaths is the default mapping, and
 * it opens the drive map on first use. ParseUserTime and ParseFileId check what the user typed and
 * return nullopt for anything that is not a complete match.
 */
#include "player/engine/engine.h"

#include <charconv>
#include <cstdio>

#include "common/platform/drive_map.h"
#include "common/platform/qv_home.h"
#include "player/app/startup.h"
#include "player/engine/engine_impl.h"
#include "player/search/result_rows.h"

namespace qv::player::engine {
namespace {

// Stored paths: native ones as they are; drive-letter ones through the drive map
// ($QV_HOME/drives.ini), opened on first need so that sources without drive letters never
// touch it.
NativePathFn LazyDrivePaths() {
  // Each copy of the returned function shares this one optional, so the drive map is opened at
  // most once across copies. If opening fails, it stays empty and the next drive-letter path tries
  // again.
  auto drives = std::make_shared<std::optional<platform::DriveMap>>();
  return [drives](std::string_view stored) -> Result<std::filesystem::path> {
    // Only a leading '/' counts as native. An empty string falls through to the drive map.
    if (!stored.empty() && stored.front() == '/') return std::filesystem::path(stored);
    if (!*drives) {
      auto opened = platform::DriveMap::Open();
      if (!opened) return MakeError(-1, "drive map: " + opened.error().message);
      *drives = std::move(*opened);
    }
    return (*drives)->ToNative(stored);
  };
}

}  // namespace

Engine::Engine() : state_(std::make_unique<State>()) {}
Engine::~Engine() = default;

Result<std::unique_ptr<Engine>> Engine::Create(EngineOptions options) {
  auto table = LoadModelTable(ModelTablePath(ProgramFolder(), options.modelTable));
  // Error code 1 carries the start-up text followed by the loader's own message.
  if (!table) return MakeError(1, std::string(kModelTableLoadError) + table.error().message);
  std::unique_ptr<Engine> engine(new Engine());
  engine->state_->models = std::move(*table);
  // An empty options.native is replaced, so state_->native is never an empty function.
  engine->state_->native = options.native ? std::move(options.native) : LazyDrivePaths();
  engine->state_->playlists = options.playlists.empty() ? platform::QvHome() / "playlists" : options.playlists;
  return engine;
}

const ModelTable& Engine::models() const { return state_->models; }
const NativePathFn& Engine::native() const { return state_->native; }
const std::filesystem::path& Engine::playlists() const { return state_->playlists; }

std::string Engine::ModelName(uint16_t code) const {
  const ModelEntry* m = FindModel(state_->models, ModelLookupCode(code));
  return m ? m->Name() : "unknown model";
}

std::optional<std::time_t> ParseUserTime(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  const std::string s(text);
  const auto thisYear = [] {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
  };
  // The forms with seconds first: a scan without them would stop at the second colon.
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &tail) == 6 ||
      std::sscanf(s.c_str(), "%d-%d-%d %d:%d%c", &year, &month, &day, &hour, &minute, &tail) == 5) {
  } else if (std::sscanf(s.c_str(), "%d-%d %d:%d:%d%c", &month, &day, &hour, &minute, &second, &tail) == 5 ||
             std::sscanf(s.c_str(), "%d-%d %d:%d%c", &month, &day, &hour, &minute, &tail) == 4) {
    // The month-day forms have a year of 0 until this point. "03-05 10:20" fails both year forms
    // after 2 items and matches the fourth scan with 4.
    year = thisYear();
  } else {
    return std::nullopt;
  }
  // The day is checked only against 1..31. std::mktime then carries an overflowing day, so April
  // 31 becomes May 1.
  if (year < 1970 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A value of -1 lets mktime decide whether daylight saving applies at that local time.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::string TimeText(int64_t time) { return ResultTimeText(time); }

std::optional<uint32_t> ParseFileId(std::string_view text) {
  int base = 10;
  // A bare "0x" is not stripped. It is then read as decimal "0" with text left over, so it yields
  // nullopt.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Overflow past uint32_t and trailing characters both give nullopt. For example, "0x1F" gives
  // 31.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace qv::player::engine
