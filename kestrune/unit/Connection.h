// The transport to one unit: lines are written on a writer thread and blocks read on a reader
// thread, both of the connection's own. The registry calls Send, Start and Stop with its mutex
// held, so they never overlap.
#pragma once

class ReceiveObserver;

class Connection {
public:
    // Never blocks: the line is queued and later written in one transfer, after the lines queued
    // before it. A length of 0 or less is dropped without a report. Every other line is reported
    // once to the send-failure observer, written or not: on the writer thread, or at once on the
    // caller's thread when there is no device (NotConnected) or no writer thread (Failed).
    // Lines dropped by a close get no report.
    virtual void Send(const char* data, int length) = 0;
    // Where read blocks go. Only while no reader runs: the reader reads it without a lock.
    virtual void SetReceiveObserver(ReceiveObserver* observer) = 0;
    // Asks the reader thread to end and waits until it has ended. The read in flight is ended at
    // once, so the wait is the reader's current step: handing a block to the receive observer,
    // telling the state observer that reading ended, or (libusb) clearing a halted pipe, at most
    // 5 s. Returns at once when no reader was started.
    virtual void Stop() = 0;
    // Starts the reader thread: 0 when it was created, -1 without a device (nothing else
    // happens), otherwise the error pthread_create gave (EAGAIN: the system has no thread to
    // spare). With a device, a reader that still runs or ended by itself is first stopped and
    // joined, as by Stop.
    virtual int Start() = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~Connection() = default;
};
