/*
 * Builds the rows of a folder listing, decides what opening or deleting a row does, and asks the
 * desktop which application opens a file. ListFolder reads the directory once and turns each
 * readable entry into a FileRow through RowOf, which takes the kind from KindOfName and, for index
 * files, the start and end texts from RecordingTimeSpan. It then sorts folders and files
 * separately by name and appends the files after the folders. DeleteWithPair removes whatever
 * DeleteSet returns, in that order, and stops at the first failure.
 */
#include "player/engine/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "player/search/result_rows.h"
#include "player/search/search_run.h"

namespace qv::player::engine {
namespace fs = std::filesystem;
namespace {

// The extension with its dot, lowercased byte by byte, so ".IDX" and ".Idx" both compare equal to
// ".idx"; a name without an extension gives "". The unsigned char cast keeps tolower defined for
// bytes above 127.
std::string LowerExtension(const fs::path& name) {
  std::string ext = name.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return ext;
}

// Seconds since 1970 from stat; 0 when stat fails, so an entry whose time cannot be read still
// gets a row.
int64_t ModifiedTime(const fs::directory_entry& entry) {
  struct stat st {};
  if (::stat(entry.path().c_str(), &st) != 0) return 0;
  return st.st_mtime;
}

// Folders get size 0 without asking, and a file whose size cannot be read also gets 0 instead of
// losing its row. Start and end stay "-" unless the entry is an index file whose recording span
// can be read.
FileRow RowOf(const fs::directory_entry& entry, bool isFolder) {
  FileRow row;
  row.name = entry.path().filename().string();
  row.kind = KindOfName(entry.path(), isFolder);
  std::error_code ec;
  row.size = isFolder ? 0 : entry.file_size(ec);
  if (ec) row.size = 0;
  row.modified = ModifiedTime(entry);
  row.sizeText = std::to_string(static_cast<unsigned>(row.size));
  row.modifiedText = ResultTimeText(row.modified);
  row.startText = row.endText = "-";
  if (row.kind == FileKind::Index) {
    if (const auto span = RecordingTimeSpan(entry.path().string())) {
      row.startText = ResultTimeText(span->first);
      row.endText = ResultTimeText(span->second);
    }
  }
  return row;
}

// The MIME types the list opens with the desktop's applications.
const char* MimeTypeOf(const fs::path& file) {
  const std::string ext = LowerExtension(file);
  if (ext == ".avi") return "video/x-msvideo";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  return nullptr;
}

}  // namespace

FileKind KindOfName(const fs::path& name, bool isFolder) {
  if (isFolder) return FileKind::Folder;
  const std::string ext = LowerExtension(name);
  if (ext == ".idx") return FileKind::Index;
  if (ext == ".jpg" || ext == ".jpeg") return FileKind::Snapshot;
  if (ext == ".avi") return FileKind::Video;
  return FileKind::Other;
}

std::vector<FileRow> ListFolder(const fs::path& folder) {
  std::vector<FileRow> folders, files;
  std::error_code ec;
  // Iteration stops at the first error, whether in opening the folder or in advancing; the rows
  // built so far are still returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindError;
    const bool isFolder = it->is_directory(kindError);
    // An entry whose type cannot be read is skipped rather than shown as a file.
    if (kindError) continue;
    (isFolder ? folders : files).push_back(RowOf(*it, isFolder));
  }
  // Plain std::string order compares bytes, so "B.idx" sorts before "a.idx".
  const auto byName = [](const FileRow& a, const FileRow& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  // Folders first, then files: [c/, a.idx, b/] becomes [b/, c/, a.idx].
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

OpenAction OpenActionOf(FileKind kind) {
  switch (kind) {
    case FileKind::Folder: return OpenAction::EnterFolder;
    case FileKind::Index:
    case FileKind::Snapshot: return OpenAction::SelectRecording;
    case FileKind::Video: return OpenAction::OpenWithDesktop;
    case FileKind::Other: break;
  }
  return OpenAction::Nothing;
}

std::string AssociatedApplication(const fs::path& file) {
  const char* mime = MimeTypeOf(file);
  if (!mime) return {};
  // The MIME type is always one of MimeTypeOf's fixed strings. Stderr is discarded, so a missing
  // xdg-mime yields empty output and therefore "".
  const std::string command = std::string("xdg-mime query default ") + mime + " 2>/dev/null";
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

std::vector<fs::path> DeleteSet(const fs::path& file) {
  std::vector<fs::path> set{file};
  const std::string ext = file.extension().string();
  const std::string lower = LowerExtension(file);
  if (lower != ".idx" && lower != ".fjp") return set;
  // The partner's case follows only the first letter after the dot: for "Cam1.IDX" the extension
  // is ".IDX", lower is ".idx", upper is true, so the partner is "Cam1.FJP", added only if it
  // exists.
  const bool upper = ext.size() > 1 && std::isupper(static_cast<unsigned char>(ext[1]));
  std::string partner = lower == ".idx" ? ".fjp" : ".idx";
  if (upper) std::transform(partner.begin(), partner.end(), partner.begin(), ::toupper);
  fs::path other = file;
  other.replace_extension(partner);
  std::error_code ec;
  if (fs::exists(other, ec)) set.push_back(other);
  return set;
}

Result<void> DeleteWithPair(const fs::path& file) {
  for (const fs::path& p : DeleteSet(file)) {
    std::error_code ec;
    // remove returning false means nothing was removed, for example because the file had already
    // gone, and that also counts as failure; files of the set removed earlier stay deleted.
    if (!fs::remove(p, ec) || ec)
      return MakeError(-1, "cannot delete " + p.string() + (ec ? ": " + ec.message() : std::string()));
  }
  return {};
}

}  // namespace qv::player::engine
