// Told about each line that could not be written to a unit. Called on the connection's writer
// thread or with the registry's mutex held: it must only post a window message and return.
#pragma once

enum class SendFailure { NotConnected, TimedOut, Stalled, Failed };

class SendFailureObserver {
public:
    virtual void OnSendFailed(SendFailure reason) = 0;
    // Told about each line that was written, under the same rules; for a peer that must answer
    // every line (a site's client). Most observers need only the failures.
    virtual void OnLineWritten() {}

protected:
    // Nothing is ever deleted through this interface.
    ~SendFailureObserver() = default;
};
