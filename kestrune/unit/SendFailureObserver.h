// Told about each line that could not be written to a unit, and, for those who count lines,
// about each one that was. Called on the connection's writer thread or with the registry's
// mutex held: it must only post a window message and return.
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
