// Told when a line queued for a unit was not written; called on the connection's writer thread
// or with the registry's mutex held, so it must only post a window message and return.
#pragma once

enum class SendFailure { NotConnected, TimedOut, Stalled, Failed };

class SendFailureObserver {
public:
    virtual void OnSendFailed(SendFailure reason) = 0;

protected:
    ~SendFailureObserver() = default;
};
