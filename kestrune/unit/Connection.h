// The transport to one unit, as its System and the registry use it: lines are written on a
// writer thread and blocks read on a reader thread, both of the connection's own, through the
// device of whatever transport carries the unit (USB, a site, a serial port). USBConnection is
// the one implementation; each System holds one by value and the registry reaches it only
// through this interface (System::Link). The registry calls everything but the backlog's
// AddToReceiveBacklog with its mutex held, so those calls never overlap one another. Lock
// order: the registry's mutex before the connection's; the reader thread takes only the
// connection's, never the registry's, which lets Stop wait for it under the registry's mutex.
#pragma once

#include <cstddef>

class ConnectionStateObserver;
class ReceiveObserver;
class SendFailureObserver;
struct DeviceNode;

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
    // Start, but the reader reads nothing until LetRead (or Stop): whoever starts it can tell of
    // the unit's return before the first bytes of the new connection are handed on.
    virtual int StartHeld() = 0;
    virtual void LetRead() = 0;

    // The device node that Send and Start use (not owned; null: none). The reader keeps the
    // device it started with, so this may change while a reader runs (a removal clears it).
    virtual void SetDevice(DeviceNode* device) = 0;
    // Told once, on the reader thread, when reading ends. Only while no reader runs.
    virtual void SetConnectionStateObserver(ConnectionStateObserver* observer) = 0;
    // Told about every line written or not written (SendFailureObserver has the threads).
    virtual void SetSendFailureObserver(SendFailureObserver* observer) = 0;
    // Close: lines not yet written are dropped without report and the write in flight is
    // aborted; returns once no write runs. The send-failure observer is cleared.
    virtual void DropQueuedWrites() = 0;
    // Removal: waits for the write in flight (which the removal ended) and reports every queued
    // line as not written.
    virtual void FailQueuedWrites() = 0;

    // The receive backlog, which holds the reader back while the terminal has not taken enough
    // of what it was handed: raised (any thread, the reader's among them) for each block handed
    // on, lowered once the terminal has taken blocks, emptied when the unit is opened.
    virtual void AddToReceiveBacklog(std::size_t bytes) = 0;
    virtual void ReleaseReceived(std::size_t bytes) = 0;
    virtual void ResetReceiveBacklog() = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~Connection() = default;
};
