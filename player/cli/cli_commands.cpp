#include "player/cli/cli_commands.h"

#include <charconv>
#include <cstdio>

#include "player/cli/cli_report.h"
#include "common/recording_names.h"
#include "player/app/player_cfg.h"
#include "player/remote/rvs_conf.h"
#include "player/search/catalogue.h"
#include "player/search/folder_config.h"

namespace qv::player::cli {
namespace {

using nlohmann::json;

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*x", digits, v);
  return buf;
}

std::string ModelName(const ModelTable* models, uint16_t code) {
  const ModelEntry* m = models ? FindModel(*models, ModelLookupCode(code)) : nullptr;
  return m ? m->Name() : "unknown model";
}

// The cameras of a record: those marked present or named.
json Cameras(const VideoServerRecord& r) {
  json cameras = json::array();
  for (int n = 1; n <= kRecordCameras; ++n) {
    const auto c = r.Camera(n);
    if (c && (c->value != 0 || !c->name.empty())) cameras.push_back({{"number", n}, {"name", JsonSafe(c->name)}});
  }
  return cameras;
}

json Site(const VideoServerRecord& r, const ModelTable* models, bool withAddress) {
  json site{{"siteId", r.SiteId()},
            {"name", JsonSafe(r.Name())},
            {"model", r.ModelCode()},
            {"modelName", JsonSafe(ModelName(models, r.ModelCode()))},
            {"cameras", Cameras(r)}};
  if (withAddress) site["address"] = r.AddressText();
  return site;
}

void PrintSite(std::ostream& out, const json& site) {
  out << "site " << site["siteId"].get<int>() << "  \"" << site["name"].get<std::string>() << "\"  model "
      << Hex(site["model"].get<uint32_t>(), 4) << " (" << site["modelName"].get<std::string>() << ")";
  if (site.contains("address")) out << "  address " << site["address"].get<std::string>();
  out << "\n";
  for (const json& c : site["cameras"])
    out << "  camera " << c["number"].get<int>() << "  \"" << c["name"].get<std::string>() << "\"\n";
}

}  // namespace

std::string JsonSafe(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return s;
}

Result<NipUrl> ParseNipUrl(std::string_view url, bool hostOptional) {
  constexpr std::string_view kScheme = "nip://";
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
  if (rest.empty() && hostOptional) return u;
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0)
    return MakeError(2, "\"" + std::string(url) + "\" has no host:port (nip://[user:password@]host:port)");
  u.host = std::string(rest.substr(0, colon));
  const std::string_view port = rest.substr(colon + 1);
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), u.port);
  if (ec != std::errc() || end != port.data() + port.size() || u.port < 1 || u.port > 65535)
    return MakeError(2, "\"" + std::string(port) + "\" is not a port (1-65535)");
  return u;
}

Result<void> AimAtServer(std::string_view url, const std::string& relayHost, const std::string& relayId,
                         const Common& common, RvsContext& context, CRvsConf& conf) {
  const bool relay = !relayId.empty();
  const auto parsed = ParseNipUrl(url, relay);
  if (!parsed) return parsed.error();
  context.models = common.models;
  if (relay) context.relayHost = relayHost;
  conf.kind = relay ? kServerRelay : kServerDirect;
  conf.relayId = relayId;
  conf.address = parsed->host.empty() ? "0.0.0.0" : parsed->host;
  conf.port = parsed->port;
  conf.user = parsed->user;
  conf.password = parsed->password;
  return {};
}

int RunSites(const SitesArgs& args, const Common& common, std::ostream& out, std::ostream& err) {
  RvsContext context;
  CRvsConf conf(&context);
  if (auto aimed = AimAtServer(args.url, args.relayHost, args.relayId, common, context, conf); !aimed)
    return Fail(common.json, out, err, aimed.error().message, 2);
  int result = conf.Login();
  if (result == 0) result = conf.Configure();
  if (result != 0) return Fail(common.json, out, err, RvsResultMessage(result));
  json report{{"server", {{"address", conf.address}, {"port", conf.port},
                          {"version", std::to_string(conf.versionMajor()) + "." + std::to_string(conf.versionMinor())}}},
              {"sites", json::array()}};
  for (const VideoServerRecord& r : conf.servers().records()) report["sites"].push_back(Site(r, common.models, true));
  if (common.json) {
    out << report.dump(2) << "\n";
    return 0;
  }
  out << "Network Image Provider " << conf.address << ":" << conf.port << " (version "
      << report["server"]["version"].get<std::string>() << "), " << conf.servers().size() << " video servers\n";
  for (const json& site : report["sites"]) PrintSite(out, site);
  return 0;
}

int RunCatalogue(const std::string& configPath, const Common& common, std::ostream& out, std::ostream& err) {
  FolderConfig config(common.models);
  if (config.Load(configPath, common.native) < 0)
    return Fail(common.json, out, err,
                "cannot read the folder configuration " + configPath + " (256 records of 5848 bytes are needed)");
  json report{{"configuration", configPath}, {"catalogue", config.cataloguePath()}, {"servers", json::array()},
              {"files", json::array()}};
  for (const FolderServer& s : config.servers()) report["servers"].push_back(Site(s.record, common.models, false));
  for (uint32_t id : ReadCatalogue(config.cataloguePath(), common.native)) {
    const auto data = ManagedStorePath(id, config.cataloguePath(), "fjp");
    report["files"].push_back(json{{"fileId", id}, {"data", data.value_or("")}});
  }
  if (common.json) {
    out << report.dump(2) << "\n";
    return 0;
  }
  out << config.servers().size() << " video servers in " << configPath << "\n";
  for (const json& site : report["servers"]) PrintSite(out, site);
  out << report["files"].size() << " recording files in " << config.cataloguePath() << "\n";
  for (const json& f : report["files"])
    out << "  " << Hex(f["fileId"].get<uint32_t>(), 8) << "  " << f["data"].get<std::string>() << "\n";
  return 0;
}

std::optional<uint32_t> ParseFileId(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace qv::player::cli
