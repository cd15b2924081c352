// Tells a supervising service manager how the host is doing: a datagram such as "READY=1" to
// the Unix socket named by $NOTIFY_SOCKET (a path, or an abstract name starting with '@').
// Without that variable nothing is sent, so a host started by hand behaves as before.
#pragma once

#include <string_view>

namespace qv::host {

// Sends `state` ("READY=1", "STOPPING=1", "STATUS=...") when a manager listens. true when sent.
bool NotifyServiceManager(std::string_view state);

}  // namespace qv::host
