// Error codes of the platform layer. They travel in qv::Error::code; callers that must show a
// documented message decide it themselves from the kind of failure.
#pragma once

#include <string_view>

#include "common/result.h"

namespace qv::platform {

inline constexpr int kErrSystem = -1;    // a system call failed; the message carries its text
inline constexpr int kErrNotFound = -2;  // a key, value, drive, file or program that is not there
inline constexpr int kErrInvalid = -3;   // an argument the operation refuses
inline constexpr int kErrFormat = -4;    // a file whose content does not read as its format

// "<what>: <system text of errnum>", with code kErrSystem (kErrNotFound for ENOENT).
// Thread-safe.
Error SystemError(std::string_view what, int errnum);

// The system's text for errnum ("No such file or directory"). Thread-safe.
std::string ErrnoText(int errnum);

}  // namespace qv::platform
