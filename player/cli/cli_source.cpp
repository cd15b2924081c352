/*
 * Turns a source as typed into a search source that is ready to use. ClassifySource picks the kind
 * from the text alone. PrepareSource then opens it: it logs in to and configures a remote server,
 * loads an exported folder's configuration to get its catalogue path, or puts a catalogue or
 * recording path into stored or native form. The PreparedSource owns what it opened, and its
 * search source points into that. ParseCliTime separately reads command-line times as local time.
 */
#include "player/cli/cli_source.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "player/app/player_cfg.h"
#include "player/search/catalogue.h"

namespace qv::player::cli {
namespace fs = std::filesystem;

bool EndsWith(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  // Only the source's character is lowered, so `tail` must already be in lower case: "A.FJP" ends
  // with ".fjp", but nothing ends with ".FJP".
  return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string StoredForm(std::string_view path) {
  if (HasDriveRoot(path)) return std::string(path);
  // A relative path resolves against the current directory, and "." and ".." are folded:
  // "rec/../a.fjp" run in /home/u becomes "/home/u/a.fjp".
  return fs::absolute(fs::path(path)).lexically_normal().string();
}

SourceKind ClassifySource(std::string_view source) {
  // The tests run in this order and the first match wins; the names are searched anywhere in the
  // text, so a folder component holding one of them counts too.
  if (source.starts_with("nip://")) return SourceKind::Remote;
  if (source.find(kFolderConfigName) != std::string_view::npos) return SourceKind::FolderConfig;
  if (source.find(kSavedListName) != std::string_view::npos || source.find(kIndexListName) != std::string_view::npos)
    return SourceKind::Catalogue;
  if (EndsWith(source, ".fjp") || EndsWith(source, ".idx")) return SourceKind::Recording;
  return SourceKind::Unknown;
}

std::string UnknownSourceMessage(std::string_view source) {
  return "\"" + std::string(source) +
         "\" is not nip://host:port, a catalogue (SavedList.bin, rvs_idx_list.cfg), an exported folder's rvs_qv.cfg "
         "or a recording (.fjp, .idx)";
}

std::pair<std::string, std::string> PreparedSource::Names(int serverIndex, int camera) const {
  // Catalogues and single recordings hold no names here and get an empty pair.
  if (server) return {server->SiteName(static_cast<uint16_t>(serverIndex)), server->CameraName(static_cast<uint16_t>(serverIndex), camera)};
  if (folder) {
    const auto& table = folder->table();
    return {table.ServerName(static_cast<uint16_t>(serverIndex)), table.CameraName(static_cast<uint16_t>(serverIndex), camera)};
  }
  return {};
}

Result<PreparedSource> PrepareSource(const std::string& source, const RemoteArgs& remote, const Common& common) {
  PreparedSource p;
  p.search.native = common.native;
  switch (ClassifySource(source)) {
    case SourceKind::Remote: {
      // The context is made first because the server entry keeps a pointer to it; both live on the
      // heap inside the PreparedSource, so the raw pointer put in search.server stays valid when
      // the result is moved out.
      p.context = std::make_unique<RvsContext>();
      p.server = std::make_unique<CRvsConf>(p.context.get());
      CRvsConf& s = *p.server;
      if (auto aimed = AimAtServer(source, remote.relayHost, remote.relayId, common, *p.context, s); !aimed)
        return aimed.error();
      int result = s.Login();
      // Configure runs only after a successful login; a nonzero result from either becomes error 1
      // with its message.
      if (result == 0) result = s.Configure();
      if (result != 0) return MakeError(1, std::string(RvsResultMessage(result)));
      p.search.mode = kModeImageProvider;
      p.search.server = p.server.get();
      return p;
    }
    case SourceKind::FolderConfig: {
      p.folder = std::make_unique<FolderConfig>(common.models);
      const std::string stored = StoredForm(source);
      if (p.folder->Load(stored, common.native) < 0)
        return MakeError(1, "cannot read the folder configuration " + source + " (256 records of 5848 bytes are needed)");
      p.search.mode = kModeManagedStore;
      p.search.path = p.folder->cataloguePath();
      return p;
    }
    case SourceKind::Catalogue:
      p.search.mode = kModeManagedStore;
      p.search.path = StoredForm(source);
      return p;
    case SourceKind::Recording: {
      const auto native = common.native(StoredForm(source));
      if (!native) return MakeError(1, native.error().message);
      p.search.mode = kModeSingleRecording;
      p.search.path = native->string();
      // The path is already native, so the search is told to use it as it is rather than convert
      // it a second time.
      p.search.native = NativePathAsIs;
      return p;
    }
    case SourceKind::Unknown: break;
  }
  return MakeError(2, UnknownSourceMessage(source));
}

std::optional<std::time_t> ParseCliTime(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  char tail = 0;
  const std::string s(text);
  // The trailing %c turns any text after the minutes into a sixth conversion, so the count no
  // longer matches and the form is rejected; "05-06 07:08" stops the first pattern after two
  // fields and matches the second with four.
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d%c", &year, &month, &day, &hour, &minute, &tail) == 5) {
  } else if (std::sscanf(s.c_str(), "%d-%d %d:%d%c", &month, &day, &hour, &minute, &tail) == 4) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    year = tm.tm_year + 1900;
  } else {
    return std::nullopt;
  }
  // Day 31 passes for every month; mktime then normalises, so 02-31 becomes a day early in March.
  if (year < 1970 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // -1 lets mktime decide whether daylight saving applies at that local time.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace qv::player::cli
