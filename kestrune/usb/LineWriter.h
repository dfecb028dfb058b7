// The writing side of a connection: lines go out one bulk transfer each, in the order queued,
// on a thread of the writer's own, so that no caller ever waits for a unit that takes nothing.
// Every line is reported once, written or not written, unless the writer was told to drop it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "unit/SendFailureObserver.h"
#include "usblib/UsbLib.h"

class LineWriter {
public:
    LineWriter(std::uint32_t writePipe, std::uint32_t writeTimeoutMs)
        : m_pipe(writePipe), m_timeoutMs(writeTimeoutMs) {}
    // Aborts the write in flight, drops the queued lines and ends the thread.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void SetFailureObserver(SendFailureObserver* observer);
    // Queues the line for `device`; returns at once. Without a device it is reported at once.
    void Queue(UsbDeviceHandle device, const char* data, std::size_t length);
    // Drops the queued lines and aborts the write in flight, without a report; returns once no
    // write runs. The failure observer is cleared.
    void DropAll();
    // The unit has gone: waits for the write in flight (which the removal ended) and reports
    // every queued line as not written.
    void FailAll();

    static SendFailure FailureFromStatus(UsbStatus status);

private:
    struct Line {
        UsbDeviceHandle device;
        std::string bytes;
    };

    void Run();
    bool StartThread();               // with the mutex held
    void Report(SendFailure reason);  // with the mutex held

    const std::uint32_t m_pipe;
    const std::uint32_t m_timeoutMs;

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    std::deque<Line> m_lines;
    UsbDeviceHandle m_inFlight = nullptr;  // the device of the write that runs, if any
    SendFailureObserver* m_failureObserver = nullptr;
    bool m_stopping = false;
    std::thread m_thread;
};
