/*
 * Exposes the application document to the player through a Document. Server entries are copied
 * between CRvsConf and ServerEntry, and the command line's start request becomes a selection with
 * a resolved time period. Sources are opened through OpenJob functions that run later and return
 * the opened source with its sites. Local sources are the recording manager at index 0, then the
 * folders imported into this object, which it keeps in imports_. Create builds and loads the
 * application document that every other method reads or changes.
 */
#include "player/engine/document.h"

#include <tuple>

#include "common/platform/drive_map.h"
#include "common/platform/qv_home.h"
#include "common/platform/registry.h"
#include "player/app/document.h"
#include "player/app/local_config.h"
#include "player/app/qv_common_bin.h"
#include "player/app/startup.h"
#include "player/search/catalogue.h"

namespace qv::player::engine {
namespace {

ServerEntry ToEntry(const CRvsConf& c) {
  // The fields follow ServerEntry's aggregate order; Assign copies the same seven back.
  return {c.kind, c.name, c.address, c.port, c.user, c.password, c.relayId};
}

void Assign(CRvsConf& c, const ServerEntry& e) {
  c.kind = e.kind;
  c.name = e.name;
  c.address = e.address;
  c.port = e.port;
  c.user = e.user;
  c.password = e.password;
  c.relayId = e.relayId;
}

// A command line's month, day, hour and minute as a local time of `year`, seconds 0.
std::time_t RequestTime(int year, int month0, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  // month0 counts from 0; mktime normalises values that overflow.
  tm.tm_mon = month0;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The command line names no year. The period is taken as the latest one that has begun: this
// year's, or last year's when this year's lies ahead; an end before the start is in the
// following year.
std::pair<std::time_t, std::time_t> RequestPeriod(const StartRequest& r, std::time_t now) {
  std::tm today{};
  localtime_r(&now, &today);
  int year = today.tm_year + 1900;
  std::time_t start = RequestTime(year, r.startMonth, r.startDay, r.startHour, r.startMinute);
  // Example: on 10 March, a start of 25 December would lie ahead this year, so last year's 25
  // December is taken. An end of 5 January in that year falls before it and moves to 5 January of
  // this year.
  if (start > now) start = RequestTime(--year, r.startMonth, r.startDay, r.startHour, r.startMinute);
  std::time_t end = RequestTime(year, r.endMonth, r.endDay, r.endHour, r.endMinute);
  if (end < start) end = RequestTime(year + 1, r.endMonth, r.endDay, r.endHour, r.endMinute);
  return {start, end};
}

// The sites of the local recording manager: one per "QvCommon.bin" record, with as many
// cameras as its model has.
std::vector<SiteInfo> LocalSites(const std::vector<LocalServerRecord>& records, const Engine& engine) {
  std::vector<SiteInfo> sites;
  for (const LocalServerRecord& r : records) {
    SiteInfo site;
    site.siteId = r.serverId;
    site.name = r.text100;
    site.model = r.modelCode;
    site.modelName = engine.ModelName(r.modelCode);
    const ModelEntry* m = FindModel(engine.models(), ModelLookupCode(r.modelCode));
    // A model missing from the table leaves the site with no cameras; the cameras get empty names,
    // which CameraChoices shows as "Camera N".
    for (int n = 1; m && n <= m->cameras; ++n) site.cameras.push_back({n, ""});
    sites.push_back(std::move(site));
  }
  return sites;
}

Result<OpenedSource> OpenManager(const Engine& engine) {
  auto drives = platform::DriveMap::Open();
  // Every failing step ends in the same kMsgLocalUnavailable error, so the caller cannot tell
  // which step failed.
  if (!drives) return MakeError(1, kMsgLocalUnavailable);
  const platform::Registry registry;
  const LocalConfigEnv env = MakeLocalConfigEnv(registry, *drives);
  const auto common = LocalConfigPath(env, kQvCommonFileName);
  const auto saved = LocalConfigPath(env, kSavedListName);
  if (!common || !saved) return MakeError(1, kMsgLocalUnavailable);
  const auto native = engine.native()(*common);
  if (!native) return MakeError(1, kMsgLocalUnavailable);
  const auto records = LoadQvCommon(*native, engine.models());
  if (!records) return MakeError(1, kMsgLocalUnavailable);
  // The source opened is the SavedList catalogue, while the sites come from the QvCommon records
  // rather than from that source.
  auto source = engine.Open({*saved});
  if (!source) return MakeError(1, kMsgLocalUnavailable);
  return OpenedSource{std::move(*source), LocalSites(*records, engine)};
}

Result<OpenedSource> OpenWithSites(const Engine& engine, const SourceSpec& spec) {
  auto source = engine.Open(spec);
  if (!source) return source.error();
  auto sites = (*source)->Sites();
  return OpenedSource{std::move(*source), std::move(sites)};
}

}  // namespace

std::filesystem::path WindowSettingsPath() { return platform::QvHome() / "player-window.ini"; }

std::string SelectionTitle(std::string_view server, std::string_view site, std::string_view camera) {
  std::string title(server);
  // The camera is added only after a site: ("A", "", "C") gives "A" and ("A", "S", "C") gives
  // "A/S/C".
  if (site.empty()) return title;
  title += "/" + std::string(site);
  if (!camera.empty()) title += "/" + std::string(camera);
  return title;
}

Document::Document() = default;
Document::~Document() = default;

Result<std::unique_ptr<Document>> Document::Create(std::string_view commandLine, std::filesystem::path programFolder) {
  std::unique_ptr<Document> d(new Document());
  d->doc_ = std::make_unique<CVeVivaDoc>(programFolder.empty() ? ProgramFolder() : std::move(programFolder));
  if (auto made = d->doc_->OnNewDocument(commandLine); !made) return made.error();
  std::error_code ec;
  // Whether a stored file exists is checked before Load; an error from exists counts as not stored
  // and does not throw.
  const bool stored = std::filesystem::exists(d->doc_->cfgPath(), ec);
  d->doc_->Load();
  // A first start shows every column of the event log (a stored choice of none stays).
  if (!stored) d->doc_->SetOptionBits(0x0F);
  return d;
}

std::vector<std::pair<int, ServerEntry>> Document::Servers() const {
  std::vector<std::pair<int, ServerEntry>> out;
  for (const auto& [index, conf] : doc_->servers()) out.emplace_back(index, ToEntry(*conf));
  return out;
}

std::optional<ServerEntry> Document::Server(int index) const {
  const CRvsConf* c = doc_->Server(index);
  if (!c) return std::nullopt;
  return ToEntry(*c);
}

int Document::AddServer(const ServerEntry& e) {
  return doc_->RegisterServer({e.kind, e.name, e.address, e.port, e.user, e.password, e.relayId});
}

bool Document::UpdateServer(int index, const ServerEntry& entry) {
  CRvsConf* c = doc_->Server(index);
  if (!c) return false;
  Assign(*c, entry);
  return true;
}

bool Document::RemoveServer(int index) { return doc_->RemoveServer(index); }

OpenJob Document::OpenServerJob(const Engine& engine, int index) const {
  const auto entry = Server(index);
  // An unknown index still yields a job, one that fails with kMsgCannotConnect when it runs.
  if (!entry) return [] { return Result<OpenedSource>(MakeError(1, kMsgCannotConnect)); };
  SourceSpec spec;
  spec.text = "nip://" + entry->address + ":" + std::to_string(entry->port);
  spec.server = NipUrl{entry->user, entry->password, entry->address, entry->port};
  // Only relay entries get the relay host, which is read from the document when the job is made,
  // not when it runs.
  if (entry->kind == kKindRelay) {
    spec.relayHost = relayHost();
    spec.relayId = entry->relayId;
  }
  // The job holds the engine by reference, so the engine must outlive the job; the spec is copied
  // into it.
  return [&engine, spec] { return OpenWithSites(engine, spec); };
}

const std::string& Document::relayHost() const { return doc_->relayHost(); }
void Document::SetRelayHost(std::string host) { doc_->SetRelayHost(std::move(host)); }
int32_t Document::optionBits() const { return doc_->optionBits(); }
void Document::SetOptionBits(int32_t bits) { doc_->SetOptionBits(bits); }
Result<void> Document::Save() const { return doc_->Store(); }
std::filesystem::path Document::cfgPath() const { return doc_->cfgPath(); }
bool Document::startedFromCommandLine() const { return doc_->startedFromCommandLine(); }

StartSelection Document::startRequest() const {
  const StartRequest& r = doc_->GetStartRequest();
  StartSelection s;
  s.mode = r.mode;
  // The server index comes from the remote or the local part of the request, depending on the
  // mode, and is -1 for any other mode.
  s.serverIndex = r.mode == kModeRemote ? r.remote.serverIndex : r.mode == kModeLocal ? r.localIndex : -1;
  s.siteId = r.siteId;
  s.cameraId = r.cameraId;
  // The period is filled only when both months are set (0 or more); otherwise start and end keep
  // StartSelection's defaults.
  if (r.startMonth >= 0 && r.endMonth >= 0) std::tie(s.start, s.end) = RequestPeriod(r, std::time(nullptr));
  return s;
}

void Document::ClearStartRequest() { doc_->ClearStartRequest(); }

std::vector<std::string> Document::LocalSourceNames() const {
  // The manager's name is entry 0 and the imports follow, so entry n is imports_[n-1], which is
  // how OpenLocalJob reads it.
  std::vector<std::string> names{doc_->localSource()};
  for (const auto& [name, path] : imports_) names.push_back(name);
  return names;
}

Result<int> Document::ImportImageDb(const Engine& engine, std::string_view name, const std::filesystem::path& cfg) {
  if (name.empty()) return MakeError(1, kMsgImportNoName);
  if (cfg.empty()) return MakeError(1, kMsgImportNoCfg);
  // The config must be classified as an rvs_qv.cfg and must open once here. Names are not checked
  // for duplicates, so each successful import adds an entry.
  if (ClassifySource(cfg.string()) != SourceKind::FolderConfig || !engine.Open({cfg.string()}))
    return MakeError(1, kMsgImportInvalid);
  imports_.emplace_back(std::string(name), cfg.string());
  // The returned count is the new import's index among the local sources.
  return static_cast<int>(imports_.size());
}

OpenJob Document::OpenLocalJob(const Engine& engine, int index) const {
  if (index == 0) return [&engine] { return OpenManager(engine); };
  if (index < 0 || index > static_cast<int>(imports_.size()))
    return [] { return Result<OpenedSource>(MakeError(1, kMsgLocalUnavailable)); };
  // The path is copied out so that the job does not depend on imports_ changing later.
  const std::string path = imports_[static_cast<std::size_t>(index - 1)].second;
  return [&engine, path]() -> Result<OpenedSource> {
    auto opened = OpenWithSites(engine, {path});
    // Any failure to open is reported as kMsgLocalUnavailable, and the engine's own message is
    // dropped.
    if (!opened) return MakeError(1, kMsgLocalUnavailable);
    return opened;
  };
}

}  // namespace qv::player::engine
