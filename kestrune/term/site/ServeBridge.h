// `kestrune-term --serve` on a site that runs the site service: standard input and output
// passed through to the service's socket unchanged, so that the service serves the desktop (and
// knows it by the Unix user this process runs as).
#pragma once

#include <optional>
#include <string>

// nullopt when no service listens at `socketPath` (no socket, or one nobody listens on): the
// caller serves as without a service. Else the exit status once either side has ended.
std::optional<int> RunServeBridge(const std::string& socketPath);
