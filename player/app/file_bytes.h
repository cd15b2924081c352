// Whole-file reads with a size limit, for the small binary files the player reads from
// outside (configurations, catalogues): a file larger than its format allows is refused
// before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.h"

namespace qv::player {

// The bytes of `path`, at most `limit` of them. Error -1 with the system's text when the file
// cannot be opened or read; -1 also when it holds more than `limit` bytes and `refuseLarger`
// is set, else only the first `limit` bytes are returned. Thread-safe.
Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path, std::size_t limit,
                                           bool refuseLarger = true);

}  // namespace qv::player
