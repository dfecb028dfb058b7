// Asks this program to end from outside, as the system would: SIGINT or SIGTERM on POSIX
// systems; on Windows Ctrl+C in its console, or the end of the session (WM_ENDSESSION, through
// the native event filters, which is how the toolkit hands it on).
#pragma once

#include <string>

enum class EndRequest { Interrupt, Terminate };

// False with `why` when the request could not be sent.
bool SendEndRequest(EndRequest request, std::string& why);
