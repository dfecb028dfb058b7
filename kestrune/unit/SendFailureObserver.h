// Told about each line that could not be written to a unit, and, for those who count lines,
// about each one that was. Always with the connection's writer lock held, which every send
// takes: on the writer thread; at once on the sender's thread (no device, no writer thread) and
// on the removal's thread (the queued lines), both with the registry's mutex held. So it must
// not send, must not call the registry and must return at once. In both programs the observer is
// the unit's session (session/UnitSession), which only posts: a window message, or a report
// queued under a short lock that wakes kestrune-term's main loop.
#pragma once

enum class SendFailure { NotConnected, TimedOut, Stalled, Failed };

class SendFailureObserver {
public:
    virtual void OnSendFailed(SendFailure reason) = 0;
    // Each line that was written, in the same order as the failures: every queued line gets
    // exactly one of the two (a line dropped by closing gets none).
    virtual void OnLineWritten() {}

protected:
    // Nothing is ever deleted through this interface.
    ~SendFailureObserver() = default;
};
