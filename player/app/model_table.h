// The model table "qv_model.txt": per video-server model code its name, its number of cameras
// and its number of sensor (digital) inputs. The player does not start without it.
//
//   VERSION = 3
//   MODEL = [0x0083, Model_Name, 1, 4, 4, 1]     code, name ("_" reads as a blank), value 3,
//                                                 cameras, inputs, value 6
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "player/app/text_table.h"

namespace qv::player {

inline constexpr const char* kModelTableFileName = "qv_model.txt";
inline constexpr std::size_t kModelNameSize = 32;
// What the start-up shows when the table cannot be loaded.
inline constexpr const char* kModelTableLoadError = "qv model configuration loading error\n";

struct ModelEntry {
  int32_t code = 0;
  std::array<char, kModelNameSize> name{};  // not NUL-terminated when 32 characters long
  int16_t value3 = 0;
  int16_t cameras = 0;
  int16_t inputs = 0;
  int16_t value6 = 0;

  std::string Name() const;  // the name up to its NUL or its 32 characters
};

struct ModelTable {
  int32_t version = 0;
  std::vector<ModelEntry> entries;  // as many as the file has MODEL lines
};

// Loads the table from `path`. Error -1 when the file cannot be read or has no VERSION line.
Result<ModelTable> LoadModelTable(const std::filesystem::path& path);
// The same from a table already read (tests, fuzzing).
Result<ModelTable> ParseModelTable(const TextTable& table);

// The first entry whose code equals `code`; code 0 never matches. nullptr when none does.
// The pointer lives as long as the table is not changed.
const ModelEntry* FindModel(const ModelTable& table, int32_t code);

// The key under which a model code of a video-server record or a frame header is looked up:
// the low byte alone when the top four bits are zero, else all 16 bits.
constexpr int32_t ModelLookupCode(uint16_t code) {
  return (code & 0xF000) == 0 ? (code & 0xFF) : code;
}

// The model table next to the running program (or, when none lies there, in the installed
// share/mirado folder beside its bin folder), or at `override` when that is not empty.
std::filesystem::path ModelTablePath(const std::filesystem::path& programFolder,
                                     const std::filesystem::path& override = {});

}  // namespace qv::player
