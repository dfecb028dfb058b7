// Gets every block a unit's connection reads, on the connection's reader thread.
#pragma once

class ReceiveObserver {
public:
    virtual void OnReceive(const char* data, int length) = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~ReceiveObserver() = default;
};
