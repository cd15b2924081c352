// "QvCommon.bin": the local recording manager's list of the video servers of its store. The
// player only reads it: 4 + 4 bytes not used, a record count, then the records of 388 bytes
// (at most 256). Per record the player takes the server id (offset 0, also its slot in the
// local source's table of 256), the model code (offset 2), an int32 (offset 96) and a text
// (offset 100) that it hands to the local server entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "player/app/model_table.h"

namespace qv::player {

inline constexpr const char* kQvCommonFileName = "QvCommon.bin";
inline constexpr std::size_t kQvCommonHeadSize = 12;
inline constexpr std::size_t kQvCommonRecordSize = 388;
inline constexpr int kQvCommonMaxRecords = 256;

struct LocalServerRecord {
  uint16_t serverId = 0;   // 0-255: the slot in the local source's table
  uint16_t modelCode = 0;
  int32_t value96 = 0;
  std::string text100;     // up to its NUL, at most the 288 bytes left in the record
};

// Decodes the file's bytes. Error -1 when the count is negative or above 256, a record is
// cut short, a server id is 256 or more, or a record's model (looked up with ModelLookupCode)
// is not in `models`: the whole local source then fails.
Result<std::vector<LocalServerRecord>> DecodeQvCommon(std::span<const uint8_t> bytes,
                                                      const ModelTable& models);

// Reads and decodes the file at `path` (native). Error -1 also when it cannot be read.
Result<std::vector<LocalServerRecord>> LoadQvCommon(const std::filesystem::path& path,
                                                    const ModelTable& models);

}  // namespace qv::player
