// The folder that stands in for the machine's installation state: registry.ini, drives.ini
// and the default drive C live there.
#pragma once

#include <filesystem>

namespace qv::platform {

// $QV_HOME when set and not empty; else $XDG_DATA_HOME/mirado when that is an absolute path;
// else $HOME/.local/share/mirado (the account's home from the user database when HOME is
// unset). Reads the environment on every call; creates nothing. Thread-safe as long as no
// thread changes the environment at the same time.
std::filesystem::path QvHome();

}  // namespace qv::platform
