// Catalogue files: the file ids of a managed store in order. "SavedList.bin" is written by the
// local recording manager; "rvs_idx_list.cfg" the player builds itself from the index files
// fi_NNNN.idx of a folder exported from a recording server. Little-endian:
//
//   0   int32       number of file ids N (a reader accepts 1 to 2499)
//   4   N x uint32  file ids: drive index in bits 24-31, file number in bits 0-23
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "player/app/path_map.h"

namespace qv::player {

inline constexpr const char* kSavedListName = "SavedList.bin";
inline constexpr const char* kIndexListName = "rvs_idx_list.cfg";
inline constexpr int kCatalogueMaxIds = 2499;
inline constexpr int kCatalogueMaxNumbers = 10000;  // index numbers a folder scan keeps

// The ids of a catalogue's bytes; empty when the count is outside 1-2499 or the ids it counts
// are not all there.
std::vector<uint32_t> DecodeCatalogue(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeCatalogue(std::span<const uint32_t> ids);

// Reads the catalogue at `storedPath`; empty when it cannot be read (a search then finds
// nothing).
std::vector<uint32_t> ReadCatalogue(std::string_view storedPath, const NativePathFn& native);

// The numbers of the files named "fi_NNNN.idx" (four digits) in `folder`, sorted, each once,
// at most 10000. Folders and other names are skipped; an unreadable folder gives none.
std::vector<int> ListIndexNumbers(const std::filesystem::path& folder);

// Rebuilds the catalogue at `storedPath` from the index files in its folder: the ids are the
// numbers below 2500 with the drive index of the path's drive letter (drive C for a native
// path; the file rule of an exported folder ignores it). At most 2499 ids are written, and
// the count written is the number of ids. The file is replaced whole, through a temporary
// file. Returns the count, or error -1.
Result<int> BuildCatalogue(std::string_view storedPath, const NativePathFn& native);

}  // namespace qv::player
