// The browser side's files, served from one folder: the path of a request is checked before it
// becomes a file name, and only the kinds of file a page loads are served.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::host {

struct StaticFile {
  std::filesystem::path path;
  std::string contentType;
};

// The file under `root` for a request target ("/ovalink.js?v=2"; "/" is the demo page), or
// nullopt when the target is not a plain path of a served kind (".." parts, back slashes, percent
// escapes, hidden names) or names no regular file. Pure apart from the file-system lookup.
std::optional<StaticFile> FindStaticFile(const std::filesystem::path& root, std::string_view target);

// The folder of the browser side: `option` when given; else "web" next to the program, else
// "../share/mirado/web" from the program's folder, else the source tree's mirado/web.
// Empty when none has ovalink.js.
std::filesystem::path FindWebRoot(const std::filesystem::path& option, const std::filesystem::path& programDir);

}  // namespace qv::host
