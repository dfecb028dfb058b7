// SIGINT and SIGTERM held back everywhere except while the main loop waits in ppoll, so that
// the loop ends the run in its own time (reader stopped, capture flushed) and no other thread
// is interrupted. SIGPIPE is ignored, so that a closed standard output is a write error.
#pragma once

#include <signal.h>

class SignalGate {
public:
    // Call before any thread starts: threads inherit the blocked signals. False on failure.
    bool Install();
    ~SignalGate();

    // The signal mask for ppoll: lets SIGINT and SIGTERM in while it waits.
    const sigset_t* WaitMask() const { return &m_waitMask; }
    // The first signal caught, or 0.
    int Caught() const;

private:
    sigset_t m_waitMask{};
    sigset_t m_previousMask{};
    bool m_installed = false;
};

// The exit status for a run ended by `signal`: 128 plus its number.
int ExitStatusForSignal(int signal);
