// Opening a source from the forms a user names it by, and what a source tells about itself.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "common/recording_names.h"
#include "player/app/player_cfg.h"
#include "player/engine/engine_impl.h"
#include "player/engine/search.h"
#include "player/playback/dir_file.h"
#include "player/playback/image_provider.h"
#include "player/playback/mng_file.h"
#include "player/search/catalogue.h"

namespace qv::player::engine {
namespace fs = std::filesystem;
namespace {

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  // Compares the last tail.size() characters case-insensitively; each byte goes through unsigned
  // char first, because tolower is undefined for negative values other than EOF.
  return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

// A folder stands for the first of these files it holds.
std::optional<std::string> FileInFolder(std::string_view text) {
  std::error_code ec;
  if (text.starts_with("nip://") || !fs::is_directory(fs::path(text), ec)) return std::nullopt;
  // The names are tried in this order, so a folder holding both a folder configuration and a
  // catalogue list stands for the configuration.
  for (const char* name : {kFolderConfigName, kIndexListName, kSavedListName})
    if (fs::is_regular_file(fs::path(text) / name, ec)) return (fs::path(text) / name).string();
  return std::nullopt;
}

SourceKind KindOfName(std::string_view source) {
  // The tests below look for the names anywhere in the text, and their order decides ties: a path
  // containing kFolderConfigName is a folder configuration even if it also contains a catalogue
  // name.
  if (source.starts_with("nip://")) return SourceKind::Remote;
  // An image database configuration (".nvc") has the layout of an exported folder's rvs_qv.cfg.
  if (source.find(kFolderConfigName) != std::string_view::npos || EndsWithNoCase(source, ".nvc"))
    return SourceKind::FolderConfig;
  if (source.find(kSavedListName) != std::string_view::npos || source.find(kIndexListName) != std::string_view::npos)
    return SourceKind::Catalogue;
  if (EndsWithNoCase(source, ".fjp") || EndsWithNoCase(source, ".idx")) return SourceKind::Recording;
  return SourceKind::Unknown;
}

// Points `conf` at the recording server of `url`: directly, or through the relay when an id
// is given (then host and port may be left out). Connects nothing.
Result<void> AimAtServer(const SourceSpec& spec, const ModelTable* models, RvsContext& context, CRvsConf& conf) {
  const bool relay = !spec.relayId.empty();
  // A relay id without a relay host is refused before the URL is even parsed.
  if (relay && spec.relayHost.empty()) return MakeError(2, "--relay-id needs --relay HOST");
  // A spec that already carries a parsed server skips parsing the text; through the relay, the
  // host and port may be left out.
  const auto parsed = spec.server ? Result<NipUrl>(*spec.server) : ParseNipUrl(spec.text, relay);
  if (!parsed) return parsed.error();
  context.models = models;
  if (relay) context.relayHost = spec.relayHost;
  conf.kind = relay ? kServerRelay : kServerDirect;
  conf.relayId = spec.relayId;
  // An empty host, which only the relay allows, is stored as 0.0.0.0.
  conf.address = parsed->host.empty() ? "0.0.0.0" : parsed->host;
  conf.port = parsed->port;
  conf.user = parsed->user;
  conf.password = parsed->password;
  return {};
}

SiteInfo ToSite(const VideoServerRecord& r, const Engine::State& engine, bool withAddress) {
  SiteInfo site;
  site.siteId = r.SiteId();
  site.name = r.Name();
  site.model = r.ModelCode();
  // The model name falls back to "unknown model" when the lookup code matches no entry in the
  // engine's table.
  const ModelEntry* m = FindModel(engine.models, ModelLookupCode(r.ModelCode()));
  site.modelName = m ? m->Name() : "unknown model";
  if (withAddress) site.address = r.AddressText();
  for (int n = 1; n <= kRecordCameras; ++n) {
    const auto c = r.Camera(n);
    // A camera is listed only when it has a non-zero value or a name; the others in
    // 1..kRecordCameras are left out, so the list may have gaps.
    if (c && (c->value != 0 || !c->name.empty())) site.cameras.push_back({n, c->name});
  }
  return site;
}

}  // namespace

std::string StoredForm(std::string_view path) {
  // A path with a drive root is kept exactly as written; any other path is made absolute against
  // the current directory and normalised, so "a/../b.idx" becomes the current directory plus
  // "b.idx".
  if (HasDriveRoot(path)) return std::string(path);
  return fs::absolute(fs::path(path)).lexically_normal().string();
}

Result<NipUrl> ParseNipUrl(std::string_view url, bool hostOptional) {
  constexpr std::string_view kScheme = "nip://";
  // The scheme must match exactly, lower case included.
  if (url.substr(0, kScheme.size()) != kScheme) return MakeError(2, "a server is written nip://[user:password@]host:port");
  std::string_view rest = url.substr(kScheme.size());
  NipUrl u;
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view login = rest.substr(0, at);
    const auto colon = login.find(':');
    u.user = std::string(login.substr(0, colon));
    if (colon != std::string_view::npos) u.password = std::string(login.substr(colon + 1));
    rest = rest.substr(at + 1);
  }
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // With nothing after the login and the host optional, only the user and password are set, and
  // the host stays empty.
  if (rest.empty() && hostOptional) return u;
  // The split is at the last colon; a colon at the very start means there is no host.
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0)
    return MakeError(2, "\"" + std::string(url) + "\" has no host:port (nip://[user:password@]host:port)");
  u.host = std::string(rest.substr(0, colon));
  const std::string_view port = rest.substr(colon + 1);
  // from_chars has to consume the whole port text, so "80x" is refused, and so are 0 and 65536.
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), u.port);
  if (ec != std::errc() || end != port.data() + port.size() || u.port < 1 || u.port > 65535)
    return MakeError(2, "\"" + std::string(port) + "\" is not a port (1-65535)");
  return u;
}

SourceKind ClassifySource(std::string_view text) {
  // A folder is classified by the file it stands for; any other text by its own name.
  if (const auto inside = FileInFolder(text)) return KindOfName(*inside);
  return KindOfName(text);
}

std::string UnknownSourceMessage(std::string_view source) {
  return "\"" + std::string(source) +
         "\" is not nip://host:port, a catalogue (SavedList.bin, rvs_idx_list.cfg), an exported folder's rvs_qv.cfg, "
         "a recording (.fjp, .idx) or a folder holding one of those files";
}

Result<std::unique_ptr<Source>> Engine::Open(const SourceSpec& spec) const {
  auto p = std::make_unique<Source::Impl>();
  p->engine = state_.get();
  p->text = spec.text;
  p->search.native = state_->native;
  const std::string named = FileInFolder(spec.text).value_or(spec.text);
  // A spec with an already parsed server is remote whatever its text says.
  p->kind = spec.server ? SourceKind::Remote : KindOfName(named);
  switch (p->kind) {
    case SourceKind::Remote: {
      p->context = std::make_unique<RvsContext>();
      p->server = std::make_unique<CRvsConf>(p->context.get());
      CRvsConf& s = *p->server;
      if (auto aimed = AimAtServer(spec, &state_->models, *p->context, s); !aimed) return aimed.error();
      int result = s.Login();
      // Configure runs only when it is asked for and the login succeeded; the first non-zero
      // result is the one reported.
      if (result == 0 && spec.configure) result = s.Configure();
      if (result != 0)
        return MakeError(result == rvs_result::kRefused ? 3 : 1, std::string(RvsResultMessage(result)));
      p->search.mode = kModeImageProvider;
      p->search.server = p->server.get();
      break;
    }
    case SourceKind::FolderConfig: {
      p->folder = std::make_unique<FolderConfig>(&state_->models);
      // A negative result from Load means the configuration could not be read.
      if (p->folder->Load(StoredForm(named), state_->native) < 0)
        return MakeError(1, "cannot read the folder configuration " + named + " (256 records of 5848 bytes are needed)");
      p->search.mode = kModeManagedStore;
      // A folder configuration is searched through the catalogue it points to, in the same
      // managed-store mode as a catalogue named directly.
      p->search.path = p->folder->cataloguePath();
      break;
    }
    case SourceKind::Catalogue:
      p->search.mode = kModeManagedStore;
      p->search.path = StoredForm(named);
      break;
    case SourceKind::Recording: {
      const auto native = state_->native(StoredForm(named));
      // The conversion to a native path can fail; that failure is returned with its own message.
      if (!native) return MakeError(1, native.error().message);
      p->search.mode = kModeSingleRecording;
      p->search.path = native->string();
      // The path was converted to its native form just above, so the search uses it as it is and
      // does not convert it again.
      p->search.native = NativePathAsIs;
      break;
    }
    case SourceKind::Unknown:
      return MakeError(2, UnknownSourceMessage(spec.text));
  }
  return std::make_unique<Source>(std::move(p));
}

Source::Source(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Source::~Source() = default;

SourceKind Source::kind() const { return impl_->kind; }
int Source::mode() const { return impl_->search.mode; }
const std::string& Source::text() const { return impl_->text; }
std::string Source::address() const { return impl_->server ? impl_->server->address : std::string(); }
int Source::port() const { return impl_->server ? impl_->server->port : 0; }

std::string Source::version() const {
  if (!impl_->server) return {};
  return std::to_string(impl_->server->versionMajor()) + "." + std::to_string(impl_->server->versionMinor());
}

// A source without a server allows kDefaultConditionMax conditions; a server sets the limit by its
// channel count.
int Source::conditionMax() const { return impl_->server ? impl_->server->MaxChannel() : kDefaultConditionMax; }

std::vector<SiteInfo> Source::Sites() const {
  std::vector<SiteInfo> sites;
  if (impl_->server)
    for (const VideoServerRecord& r : impl_->server->servers().records()) sites.push_back(ToSite(r, *impl_->engine, true));
  if (impl_->folder)
    for (const FolderServer& s : impl_->folder->servers()) sites.push_back(ToSite(s.record, *impl_->engine, false));
  return sites;
}

std::pair<std::string, std::string> Source::Names(int server, int camera) const {
  // The server number is narrowed to a 16-bit site id; a source with neither a server nor a folder
  // configuration returns two empty names.
  const auto site = static_cast<uint16_t>(server);
  if (impl_->server) return {impl_->server->SiteName(site), impl_->server->CameraName(site, camera)};
  if (impl_->folder) {
    const auto& table = impl_->folder->table();
    return {table.ServerName(site), table.CameraName(site, camera)};
  }
  return {};
}

std::string Source::cataloguePath() const {
  // Only a managed store has a catalogue; every other source returns an empty path, and
  // CatalogueFiles then lists nothing.
  return impl_->search.mode == kModeManagedStore ? impl_->search.path : std::string();
}

std::vector<CatalogueFile> Source::CatalogueFiles() const {
  std::vector<CatalogueFile> files;
  const std::string catalogue = cataloguePath();
  if (catalogue.empty()) return files;
  for (uint32_t id : ReadCatalogue(catalogue, impl_->engine->native))
    files.push_back({id, ManagedStorePath(id, catalogue, "fjp").value_or("")});
  return files;
}

Result<std::vector<uint8_t>> Source::FetchRecord(uint32_t fileId, int32_t offset, bool event) const {
  PlayItem item;
  item.fileId = fileId;
  item.offset = offset;
  item.mediaType = event ? kMediaEvent : kMediaJpeg;
  std::vector<uint8_t> buffer(event ? kEventBlockSize : kFrameBufferSize);
  std::string shown;
  // The file readers' messages are caught here; the last one shown wins, and on failure it takes
  // priority over the generic message.
  const MessageFn show = [&shown](std::string_view text) { shown = text; };
  int n = -1;
  // This is what the caller gets when a fetch fails without any reader showing a message.
  std::string message = kMsgImageNotFound;
  const auto fromFile = [&](RecordFile& reader) {
    return event ? FetchEventRecord(reader, item, buffer) : FetchJpegRecord(reader, item, buffer);
  };
  switch (impl_->search.mode) {
    case kModeImageProvider: {
      ImageProviderConnection provider;
      n = provider.Fetch(impl_->server->address, static_cast<uint16_t>(impl_->server->port), item, buffer);
      // A fetch from the server that fails to connect reports "cannot connect"; any other negative
      // result reports "cannot read".
      if (n < 0) message = n == rvs_result::kNoConnection ? kMsgCannotConnect : kMsgCannotRead;
      break;
    }
    case kModeManagedStore: {
      CMngFile reader(impl_->engine->native, show);
      reader.Open(impl_->search.path);
      n = fromFile(reader);
      break;
    }
    default: {
      CDirFile reader(show);
      // The extension is replaced whatever it was, so a source named by its ".idx" file reads the
      // ".fjp" of the same name.
      reader.Open(fs::path(impl_->search.path).replace_extension(".fjp"));  // either file names the pair
      n = fromFile(reader);
      break;
    }
  }
  if (n < 0) return MakeError(1, shown.empty() ? message : shown);
  // n is the number of bytes read, so the buffer is cut down from its full frame or event block
  // size to the record's length.
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace qv::player::engine
