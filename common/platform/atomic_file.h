// Whole-file reads and crash-safe whole-file replacement, for configuration files that must
// never be left half written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv::platform {

// Replaces `target` with `content`: the bytes go to a temporary file in the same folder, which
// is flushed to disk and then renamed over the target, so a reader (or a restart after a crash)
// sees either the old file or the new one, never a part. The folder must exist. A replaced
// file keeps its permission bits; a new one gets 0644. On failure the target is untouched and
// no temporary file remains. Thread-safe; two writers of the same target race as whole files
// (the last rename wins), so callers that read-modify-write hold their own lock.
Result<void> WriteFileAtomically(const std::filesystem::path& target, std::string_view content);
// The same for binary content.
Result<void> WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> content);

// The whole content of `file`; kErrNotFound when it does not exist. Thread-safe.
Result<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace qv::platform
