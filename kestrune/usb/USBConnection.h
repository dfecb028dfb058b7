// The connection to one unit over USB: one bulk write per Send on the caller's thread, and a
// reader thread that reads one packet at a time and hands each block to its receive observer.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "unit/Connection.h"
#include "unit/ConnectionStateObserver.h"
#include "unit/ReceiveObserver.h"
#include "usb/DeviceNode.h"
#include "usblib/UsbLib.h"

class USBConnection final : public Connection {
public:
    static constexpr std::uint32_t kReadPipe = 0x81;
    static constexpr std::uint32_t kWritePipe = 0x02;
    static constexpr std::uint32_t kReadTimeoutMs = 1000;
    // Bounded so that a unit that never takes its data cannot hold the caller (and the
    // registry's mutex with it) for ever.
    static constexpr std::uint32_t kWriteTimeoutMs = 5000;

    USBConnection();
    ~USBConnection();
    USBConnection(const USBConnection&) = delete;
    USBConnection& operator=(const USBConnection&) = delete;

    void Send(const char* data, int length) override;
    void SetReceiveObserver(ReceiveObserver* observer) override;
    void Stop() override;
    int Start() override;

    // The reader thread's procedure; `connection` is the USBConnection. Returns null.
    static void* ReaderLoop(void* connection);

    pthread_t thread{};
    UsbDeviceHandle deviceHandle = nullptr;  // the reader's copy, taken by Start
    bool readerStarted = false;
    bool stopRequested = false;  // guarded by mutex
    pthread_mutex_t mutex;
    DeviceNode* device = nullptr;  // not owned; set and cleared by the registry
    ReceiveObserver* receiveObserver = nullptr;
    ConnectionStateObserver* connectionStateObserver = nullptr;

private:
    bool IsStopRequested();
    void SetStopRequested(bool requested);
    void ReadUntilStopped();
};
