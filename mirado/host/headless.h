// `mirado-host --headless`: one control from parameters, no browser. Pictures count as painted
// as soon as they are taken, message boxes go to the log with their default answer, and the
// cameras named by --record are switched on and recorded by hand (JS_Record): how a box without
// a screen records.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mirado/control/control.h"

namespace qv::host {

struct HeadlessOptions {
  std::vector<std::pair<std::string, std::string>> params;  // as --param Name=Value gave them
  std::vector<int> record;                                   // cameras 1-6
  int seconds = 0;                                           // 0: until `stop`
  int progressSeconds = 5;                                   // between progress lines
  std::string pageUrl;                                       // stands in for the page address
};

// The progress line: pictures per camera so far, the free frame buffers of the session's pool,
// and the cameras whose pictures are being stored or have no disk space left, e.g.
// "mirado-host: pictures cam1=250 cam2=248 pool=37 saving=1,2". Pure function.
std::string ProgressLine(const std::array<uint64_t, 6>& pictures, const control::MainFrameState& state);

// Splits "Name=Value" at the first '='; false when there is none or the name is empty.
bool SplitParam(const std::string& text, std::pair<std::string, std::string>& out);

// The control parameters the environment gives: each variable MIRADO_PARAM_Name=Value is the
// parameter Name (for a password: a command line is visible to every user of the machine, a
// process's environment only to its owner). `environment` is a null-ended block as `environ`.
std::vector<std::pair<std::string, std::string>> ParamsFromEnvironment(const char* const* environment);

// Runs the control until `seconds` passed or `stop` becomes true, then its stop sequence.
// Returns 0 when the session ran, 1 when it failed to start, 2 when no control could be made.
// Progress lines go to standard output.
int RunHeadless(const HeadlessOptions& options, const std::atomic<bool>& stop);

}  // namespace qv::host
