// The connection to one unit: lines are queued and written one bulk transfer each on a writer
// thread, and a reader thread reads one packet at a time and hands each block to its receive
// observer, pausing while the terminal has not taken enough of what it was handed. It reads and
// writes through the USB library layer's device interface, so it serves every transport: a USB
// unit's device, and the UnitDevice of a site's unit or a serial port's (transport/UnitDevice.h).
// Lock order: the registry's mutex, then this connection's `mutex`; the reader thread takes
// only `mutex` (and the writer's own lock is taken by no one who waits for the reader).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "protocol/UnitProtocol.h"
#include "unit/Connection.h"
#include "unit/ConnectionStateObserver.h"
#include "unit/ReceiveObserver.h"
#include "unit/SendFailureObserver.h"
#include "usb/DeviceNode.h"
#include "usb/LineWriter.h"
#include "usblib/UsbLib.h"

class USBConnection final : public Connection {
public:
    static constexpr std::uint32_t kReadPipe = UnitProtocol::kReadPipe;
    static constexpr std::uint32_t kWritePipe = UnitProtocol::kWritePipe;
    static constexpr std::uint32_t kReadTimeoutMs = 1000;
    // A line the unit does not take within this time is reported as not written.
    static constexpr std::uint32_t kWriteTimeoutMs = 5000;
    // The reader pauses while this many bytes handed on are not yet taken by the terminal. Room
    // for a few takes: at 60 MB/s a megabyte lasts 17 ms, longer than a busy machine keeps a
    // woken window thread waiting for a core, so a fast unit's reader seldom has to stop.
    static constexpr std::size_t kReceiveBacklogBound = std::size_t{1024} * 1024;

    USBConnection();
    ~USBConnection();
    USBConnection(const USBConnection&) = delete;
    USBConnection& operator=(const USBConnection&) = delete;

    // Queues the line for the writer thread and returns at once.
    void Send(const char* data, int length) override;
    void SetReceiveObserver(ReceiveObserver* observer) override;
    // Ends the read in flight at once and waits until the reader thread has ended.
    void Stop() override;
    int Start() override;
    int StartHeld() override;
    void LetRead() override;

    void SetDevice(DeviceNode* node) override;
    void SetConnectionStateObserver(ConnectionStateObserver* observer) override;
    void SetSendFailureObserver(SendFailureObserver* observer) override;
    void DropQueuedWrites() override;
    void FailQueuedWrites() override;

    void AddToReceiveBacklog(std::size_t bytes) override;
    void ReleaseReceived(std::size_t bytes) override;
    void ResetReceiveBacklog() override;
    std::size_t ReceiveBacklog();
    // Whether the reader waits for the terminal to take what it was handed.
    bool ReaderWaitsForRoom();
    // Reader threads of all connections that have not ended yet.
    static int RunningReaders();
    // Not 0: every Start from now on fails with this error, as pthread_create fails, until
    // called with 0 (tests).
    static void FailReaderStarts(int error);

    // The reader thread's procedure; `connection` is the USBConnection. Returns null.
    static void* ReaderLoop(void* connection);

    pthread_t thread{};
    UsbDeviceHandle deviceHandle = nullptr;  // the reader's copy, taken by Start
    bool readerStarted = false;
    bool m_tellsConnected =
        false;                   // the next reader tells of the unit's return; set before it starts
    bool stopRequested = false;  // guarded by mutex
    pthread_mutex_t mutex;
    DeviceNode* device = nullptr;  // not owned; set and cleared by the registry
    ReceiveObserver* receiveObserver = nullptr;
    ConnectionStateObserver* connectionStateObserver = nullptr;

private:
    void SetStopRequested(bool requested);
    // Creates the reader thread for the device in hand (waiting for LetRead when `held`):
    // pthread_create's result.
    int StartReader(bool held);
    // False once a stop is asked for first.
    bool WaitUntilLetRead();
    // Waits while the backlog is at its bound; false once a stop is requested.
    bool WaitForRoomUnlessStopped();
    void ReadUntilStopped();

    pthread_cond_t m_backlogChanged;   // with mutex
    std::size_t m_receiveBacklog = 0;  // guarded by mutex
    bool m_waitingForRoom = false;     // guarded by mutex
    bool m_held = false;               // guarded by mutex: the reader waits for LetRead
    LineWriter m_writer{kWritePipe, kWriteTimeoutMs};
};
