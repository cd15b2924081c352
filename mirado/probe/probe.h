// The probe's work: server queries, then a stream session that saves restored pictures.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/exit_codes.h"

namespace qv::probe {

struct ProbeOptions {
  std::string address;          // [user[:password]@]host[:port]
  int serverId = 0;
  std::vector<int> cameras;     // numbers 1-6; empty: every camera of the server
  int frames = 10;
  int pause = 0;                // tens of ms between pictures
  std::string outDir;           // empty: pictures are not written
  bool json = false;
  std::string streamKey;        // for table modes 2 and 3
  int timeoutMs = 10000;        // without a new picture for this long, the probe gives up
  bool record = false;          // store the pictures through the control's recording path
  int seconds = 0;              // with record: receive for this long instead of --frames pictures
};

// Exit codes: those of every program (0 success, 2 usage error), then the probe's own.
using qv::kExitOk;
using qv::kExitUsage;                   // also an address that is none, such as 999.1.1.1
inline constexpr int kExitStream = 3;   // fewer pictures than asked for
inline constexpr int kExitOutput = 4;   // the output folder cannot be written
inline constexpr int kExitRecord = 5;   // the recording store could not start or wrote nothing
inline constexpr int kExitServer = 6;   // the server queries failed
inline constexpr const char* kExitCodesText =
    "Exit codes: 0 success, 2 usage error (bad or missing options, an address that is none), 3 fewer pictures "
    "than asked for, 4 the output folder cannot be written, 5 the recording store could not start or wrote "
    "nothing, 6 the server queries failed, 7 a device command failed";

// Runs the probe; the report goes to `out`, messages and errors to `err`.
int RunProbe(const ProbeOptions& options, std::FILE* out, std::FILE* err);

}  // namespace qv::probe
