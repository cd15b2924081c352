// The file list of the player's browsing views: the rows of a folder (sub-folders first, then
// the files) with their kinds and cell texts, what opening a row means, and deleting with the
// recording pair rule (an index file goes with its data file, and the other way round).
//
// Threads: pure functions over the file system; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace qv::player::engine {

inline constexpr const char* kMsgNoAssociation = "There is no program which is related to this extension";
inline constexpr const char* kMsgProgramNotFound = "Program not found";

enum class FileKind { Folder, Index, Snapshot, Video, Other };

struct FileRow {
  std::string name;
  FileKind kind = FileKind::Other;
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970
  std::string sizeText;      // "%u"
  std::string modifiedText;  // "%04d/%02d/%02d %02d:%02d:%02d", local time
  std::string startText;     // an index file's first frame time in that form; "-" otherwise
  std::string endText;       // its last frame time; "-" otherwise
};

// The kind of a name: ".idx" an index, ".jpg"/".jpeg" a snapshot, ".avi" a video (any case).
FileKind KindOfName(const std::filesystem::path& name, bool isFolder);

// The rows of `folder`: its sub-folders (without "." and ".."), then its files, each group in
// the order of the names. Entries that cannot be read are left out.
std::vector<FileRow> ListFolder(const std::filesystem::path& folder);

// What opening a row does.
enum class OpenAction {
  EnterFolder,      // the folder becomes the listed folder and the selection
  SelectRecording,  // an index file or a snapshot becomes the selection (a single recording)
  OpenWithDesktop,  // a video opens in the application the desktop associates with it
  Nothing,
};
OpenAction OpenActionOf(FileKind kind);

// The desktop application associated with the type of `file` (its ".desktop" name), "" when
// none is (or the desktop's tools are missing). Runs `xdg-mime`; blocking.
std::string AssociatedApplication(const std::filesystem::path& file);

// The files that deleting `file` removes: itself, and for a recording its partner of the same
// name (".idx" with ".fjp", ".fjp" with ".idx", the partner's extension in the case of the
// file's own) when it exists.
std::vector<std::filesystem::path> DeleteSet(const std::filesystem::path& file);
// Deletes the delete set. Error -1 naming the file that could not be deleted.
Result<void> DeleteWithPair(const std::filesystem::path& file);

}  // namespace qv::player::engine
