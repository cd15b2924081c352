// The page the simulated video server serves at "/": it embeds the live-view control for this
// server (ServerURL "NULL", so the control finds the server from the page's own address), with
// two cameras switched on, and loads ovalink.js from the control host given by --host-url.
#pragma once

#include <string>

namespace qvsim {

// The HTML of the page; `hostUrl` is the control host's base address ("http://127.0.0.1:8090"),
// empty when none was given (the page then says how to start one).
std::string ControlPage(const std::string& hostUrl);

}  // namespace qvsim
