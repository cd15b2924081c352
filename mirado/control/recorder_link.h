// The recorder wired to the control: per session the disk manager with its frame writer and the
// session settings file, per camera window the recording decision over each picture.
#pragma once

#include "common/platform/ui_sink.h"
#include "mirado/control/main_frame.h"

namespace qv::control {

// Opens the store of a session as the session start does: the configuration folder from the
// registry ("Path - Config" and the module number), the disk manager of the server's id there
// ("You have already connected this server." when another control holds it, "Disk Manager has
// problem. Remove all configuration files." for any other failure), and the settings file
// "<server id>.wscf". Messages go to `ui`, which outlives every store opened.
RecorderOpener StoreRecorderOpener(platform::UiSink& ui);

}  // namespace qv::control
