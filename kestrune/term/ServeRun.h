// `kestrune-term --serve`: the site side of the site protocol (docs/remote-protocol.md) for one
// client on standard input and output, as ssh runs it. It opens no socket and reads no file.
#pragma once

#include "term/TermOptions.h"

// The backend (real or simulated units) is chosen before this is called. Returns the exit
// status: 0 when the client said goodbye or its stream ended, 1 on a broken frame or a failed
// write, 128 + n after signal n.
int RunServe(const TermOptions& options);
