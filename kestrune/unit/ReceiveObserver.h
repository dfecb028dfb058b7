// Gets every block a unit's connection reads, on the connection's reader thread, with no lock
// held. `data` holds `length` bytes (never 0) and a zero byte after them, and lasts only for the
// call. Closing waits for the call while it holds the registry's mutex: it must return at once
// and must not call the registry. System is the one implementation; it hands the block on.
#pragma once

class ReceiveObserver {
public:
    virtual void OnReceive(const char* data, int length) = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~ReceiveObserver() = default;
};
