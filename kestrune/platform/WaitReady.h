// Waits until one of some waitables is ready (readable: a wake-up signalled, standard input
// holding bytes or at its end), a time-out passes or an end is requested through `gate`.
#pragma once

#include <time.h>

#include <cstddef>

#include "platform/SignalGate.h"
#include "platform/Waitable.h"

namespace Platform {

enum class WaitOutcome {
    Ready,     // `ready[i]` says which
    TimedOut,  // nothing ready
    Ended,     // an end was requested (gate.Caught() says which), or a signal came in
    Failed,    // the wait itself failed; errno says why
};

// `timeout` null: no limit. Empty waitables are skipped and never ready. `gate` may be null.
WaitOutcome WaitReady(const Waitable* items, std::size_t count, bool* ready,
                      const timespec* timeout, const SignalGate* gate);

}  // namespace Platform
