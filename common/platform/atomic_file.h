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

// Who may read a file that is written whole.
enum class FileAccess {
  kKeep,       // a replaced file keeps its permission bits; a new one gets 0644
  kOwnerOnly,  // files holding logins and passwords: 0600 for a new file, and a replaced one
               // loses its group and other bits
};

// Replaces `target` with `content`: the bytes go to a temporary file in the same folder (made
// readable by its owner only), which is flushed to disk and then renamed over the target, so a
// reader (or a restart after a crash) sees either the old file or the new one, never a part.
// The folder must exist. The mode follows `access`. On failure the target is untouched and no
// temporary file remains. Thread-safe; two writers of the same target race as whole files (the
// last rename wins), so callers that read-modify-write hold their own lock.
Result<void> WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                                 FileAccess access = FileAccess::kKeep);
// The same for binary content.
Result<void> WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> content,
                                 FileAccess access = FileAccess::kKeep);

// The whole content of `file`; kErrNotFound when it does not exist. Thread-safe.
Result<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace qv::platform
