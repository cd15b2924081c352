// The logger of the control's parts (component "control").
#pragma once

#include "common/log.h"

namespace qv::control {

// One logger for the whole control, made on first use. Thread-safe.
inline const Logger& Log() {
  static const Logger logger("control");
  return logger;
}

}  // namespace qv::control
