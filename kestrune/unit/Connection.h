// The transport to one unit: writes on the caller's thread, reads on a reader thread of its own.
#pragma once

class ReceiveObserver;

class Connection {
public:
    virtual void Send(const char* data, int length) = 0;
    virtual void SetReceiveObserver(ReceiveObserver* observer) = 0;
    // Asks the reader thread to end and waits until it has ended.
    virtual void Stop() = 0;
    // Starts the reader thread; 0 when the thread was created.
    virtual int Start() = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~Connection() = default;
};
