// The exit codes that every program of the tree shares: 0 for success, 2 for a command line
// that cannot be run (an unknown option, a value out of range, a missing argument). Each
// program documents them, and its own further codes, at the end of its --help.
#pragma once

namespace qv {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;

// The --help line that names the shared codes.
inline constexpr const char* kExitCodesHelp = "Exit codes: 0 success, 2 usage error (bad or missing options)";

// The exit code for a command line that the argument parser refused: `parserCode` is what the
// parser's exit handling returned after printing its message (0 for --help). Pure function.
inline int UsageExitCode(int parserCode) { return parserCode == 0 ? kExitOk : kExitUsage; }

}  // namespace qv
