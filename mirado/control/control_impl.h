// The control object behind OvalinkControl: the control's own thread, which carries out every
// method, command and message in order, and the objects it drives. Exposed for the tests and
// for hosts that tune the session's waits.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mirado/control/control.h"
#include "mirado/control/dialog_sink.h"
#include "mirado/control/main_frame.h"

namespace qv::control {

// How the control is made beyond its page: the session's waits and the recording store.
struct ControlOptions {
  int receiveTimeoutMs = 10000;
  int retryDelayMs = 10000;
  RecorderOpener openRecorder;  // empty: the disk manager of the recorder (StoreRecorderOpener)
  DialogSink* dialogs = nullptr;  // the control's dialogs; null: each counts as cancelled
};

// As OvalinkControl::Create, with `options`.
std::unique_ptr<OvalinkControl> CreateControl(std::string pageUrl,
                                              std::vector<std::pair<std::string, std::string>> params,
                                              platform::UiSink& ui, int width, int height, ControlOptions options);

}  // namespace qv::control
