// `kestrune-term --serve` on a site that runs the site service: standard input and output
// passed through to the service's socket unchanged, so that the service serves the desktop (and
// knows it by the Unix user this process runs as).
#pragma once

#include <optional>
#include <string>

// nullopt when there is no service: the socket's folder is not there (systemd removes it when
// the service is stopped), and the caller serves as without one. A folder without a listening
// socket is a service that restarts: the bridge waits up to 20 s for it. Else the exit status
// once either side has ended.
std::optional<int> RunServeBridge(const std::string& socketPath);
