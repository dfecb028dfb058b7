// One run of kestrune-term after its command line is read: the capture file, the USB
// library, the wait for the unit, the session, and an orderly end whatever ends it.
#pragma once

#include "term/TermOptions.h"

// The backend (real or simulated units) is chosen before this is called. Returns the exit status.
int RunTerm(const TermOptions& options);
