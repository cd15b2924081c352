/*
 * Maps a request target to a file under the web root by checking each slash-separated part and
 * matching the extension against a fixed table. It also picks the web root, either from an option
 * or from the first candidate folder that holds ovalink.js.
 */
#include "mirado/host/static_files.h"

#include <array>
#include <utility>

namespace qv::host {
namespace {

// Only these eight extensions are served, and the match is exact and case-sensitive, so ".JS" is
// refused.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes = {{
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
}};

bool PlainPart(std::string_view part) {
  if (part.empty() || part.front() == '.') return false;  // "..", ".hidden", "//"
  for (char c : part) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters, non-ASCII bytes, backslashes, percent escapes and colons make the part
    // refused.
    if (u < 0x20 || u >= 0x7F || c == '\\' || c == '%' || c == ':') return false;
  }
  return true;
}

}  // namespace

std::optional<StaticFile> FindStaticFile(const std::filesystem::path& root, std::string_view target) {
  // The query and fragment are dropped, so "/ovalink.js?v=2" is looked up as "/ovalink.js".
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target.front() != '/' || target.size() > 256) return std::nullopt;
  std::string_view rest = target.substr(1);
  // A bare "/" serves demo.html.
  if (rest.empty()) rest = "demo.html";
  std::filesystem::path path = root;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!PlainPart(part)) return std::nullopt;
    path /= std::string(part);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // A target such as "/css/" is refused, while "//x" already fails on its empty first part.
    if (slash != std::string_view::npos && rest.empty()) return std::nullopt;  // trailing slash
  }
  const std::string extension = path.extension().string();
  for (const auto& [ext, type] : kTypes) {
    if (ext != extension) continue;
    std::error_code ec;
    // A served extension on something that is not a regular file, such as a folder named "x.js",
    // gives nullopt.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return StaticFile{path, std::string(type)};
  }
  return std::nullopt;
}

std::filesystem::path FindWebRoot(const std::filesystem::path& option, const std::filesystem::path& programDir) {
  std::error_code ec;
  auto has = [&](const std::filesystem::path& dir) { return std::filesystem::is_regular_file(dir / "ovalink.js", ec); };
  // An explicit option is used only if it holds ovalink.js, and there is no fallback to the other
  // folders.
  if (!option.empty()) return has(option) ? option : std::filesystem::path();
  for (const auto& dir : {programDir / "web", programDir / ".." / "share" / "mirado" / "web",
                          std::filesystem::path(QV_WEB_SOURCE_DIR)})
    if (has(dir)) return std::filesystem::weakly_canonical(dir, ec);
  return {};
}

}  // namespace qv::host
