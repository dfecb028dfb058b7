// An orderly end on request: SIGINT and SIGTERM on POSIX systems, Ctrl+C, Ctrl+Break and the
// console window's close (or log-off, shut-down) on Windows. The request is only noted; the
// main loop sees it in its next WaitReady and ends the run in its own time (reader stopped,
// capture flushed), and no other thread is interrupted. A closed standard output is a write
// error, never the end of the process.
#pragma once

#include "platform/Waitable.h"

namespace Platform {

class SignalGate {
public:
    // Call before any thread starts (POSIX threads inherit the blocked signals). False on
    // failure.
    bool Install();
    ~SignalGate();
    SignalGate() = default;
    SignalGate(const SignalGate&) = delete;
    SignalGate& operator=(const SignalGate&) = delete;

    // The first request's signal number (SIGINT 2 for Ctrl+C, SIGTERM 15 for a close), or 0.
    int Caught() const;

    // For WaitReady: POSIX, the signal mask that lets the requests in while it waits; Windows,
    // the event a request signals.
    const void* WaitMask() const;
    Waitable Watch() const;

private:
    struct State;
    State* m_state = nullptr;
};

}  // namespace Platform

// The exit status for a run ended by `signal`: 128 plus its number.
int ExitStatusForSignal(int signal);
