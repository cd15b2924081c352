/*
 * Implements the sites and catalogue reports and the helpers the other commands share. Each report
 * first builds one json object from the engine's data, then either dumps it indented by 2 or
 * prints it as text by reading that same object back, so the two forms come from the same values.
 * Site turns an engine SiteInfo into that object, adding the address only when asked; PrintSite
 * reads back exactly the keys Site writes. OpenSource reports its own failure, so callers only
 * return the exit code it sets.
 */
#include "player/cli/cli_commands.h"

#include <cstdio>

#include "player/cli/cli_report.h"

namespace qv::player::cli {
namespace {

using nlohmann::json;

// "%0*x" pads to `digits` hex digits: Hex(0x1a, 4) gives "0x001a"; 16 bytes hold "0x", eight
// digits and the NUL.
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*x", digits, v);
  return buf;
}

// Names go through JsonSafe because they come from the source; the model stays a number, and
// PrintSite formats it in hex.
json Site(const engine::SiteInfo& s, bool withAddress) {
  json cameras = json::array();
  for (const engine::CameraInfo& c : s.cameras) cameras.push_back({{"number", c.number}, {"name", JsonSafe(c.name)}});
  json site{{"siteId", s.siteId}, {"name", JsonSafe(s.name)}, {"model", s.model},
            {"modelName", JsonSafe(s.modelName)}, {"cameras", cameras}};
  if (withAddress) site["address"] = s.address;
  return site;
}

// Reads back the keys Site writes; "address" is printed only when present.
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

std::unique_ptr<engine::Source> OpenSource(const SourceArgs& args, const Common& common, std::ostream& out,
                                           std::ostream& err, int& exitCode, bool configure) {
  // With `configure` false, the spec asks for the login only.
  auto opened = common.engine->Open(args.Spec(configure));
  if (opened) return std::move(*opened);
  // An engine error with code 2 becomes the usage exit code; any other failure becomes exit code
  // 1. The code is passed back through `exitCode`.
  exitCode = Fail(common.json, out, err, opened.error().message, opened.error().code == 2 ? kExitUsage : 1);
  return nullptr;
}

int RunSites(const SourceArgs& args, const Common& common, std::ostream& out, std::ostream& err) {
  // Only a remote source has a site list to report, so any other kind is a usage error before
  // anything is opened.
  if (engine::ClassifySource(args.source) != engine::SourceKind::Remote)
    return Fail(common.json, out, err, "a server is written nip://[user:password@]host:port", kExitUsage);
  int exitCode = 0;
  const auto source = OpenSource(args, common, out, err, exitCode);
  if (!source) return exitCode;
  const auto sites = source->Sites();
  json report{{"server", {{"address", source->address()}, {"port", source->port()}, {"version", source->version()}}},
              {"sites", json::array()}};
  for (const engine::SiteInfo& s : sites) report["sites"].push_back(Site(s, true));
  if (common.json) {
    out << report.dump(2) << "\n";
    return 0;
  }
  out << "Network Image Provider " << source->address() << ":" << source->port() << " (version " << source->version()
      << "), " << sites.size() << " video servers\n";
  for (const json& site : report["sites"]) PrintSite(out, site);
  return 0;
}

int RunCatalogue(const std::string& configPath, const Common& common, std::ostream& out, std::ostream& err) {
  auto opened = common.engine->Open({configPath});
  // A source that opens but is not a folder configuration fails the same way as one that cannot be
  // opened.
  if (!opened || (*opened)->kind() != engine::SourceKind::FolderConfig)
    return Fail(common.json, out, err,
                "cannot read the folder configuration " + configPath + " (256 records of 5848 bytes are needed)");
  const engine::Source& source = **opened;
  json report{{"configuration", configPath}, {"catalogue", source.cataloguePath()}, {"servers", json::array()},
              {"files", json::array()}};
  // Catalogue servers omit the address that the remote listing includes.
  for (const engine::SiteInfo& s : source.Sites()) report["servers"].push_back(Site(s, false));
  for (const engine::CatalogueFile& f : source.CatalogueFiles())
    report["files"].push_back(json{{"fileId", f.fileId}, {"data", f.dataPath}});
  if (common.json) {
    out << report.dump(2) << "\n";
    return 0;
  }
  // The counts come from the json arrays, so the text form matches the JSON form.
  out << report["servers"].size() << " video servers in " << configPath << "\n";
  for (const json& site : report["servers"]) PrintSite(out, site);
  out << report["files"].size() << " recording files in " << source.cataloguePath() << "\n";
  for (const json& f : report["files"])
    out << "  " << Hex(f["fileId"].get<uint32_t>(), 8) << "  " << f["data"].get<std::string>() << "\n";
  return 0;
}

}  // namespace qv::player::cli
