// A unit on a serial port: the serial transport's device (transport/UnitDevice.h), so that the
// unit's USBConnection (reader, writer, backlog, reconnection) works on it exactly as on a USB
// unit; SerialPorts is the transport's source. Raw bytes both ways (no translation of any byte); a
// read waits at most the reader's time-out; a write sends the whole line or times out. A read or
// write that finds the port gone (unplugged adapter, hung-up line) says so, and the source takes
// the unit away. POSIX termios.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "serial/SerialPortSetting.h"
#include "transport/UnitDevice.h"

class SerialPortDevice final : public UnitDevice {
public:
    // The reader reads up to this much at once.
    static constexpr std::uint32_t kPacketSize = 4096;

    // Opens the port and sets it up (raw, the setting's speed and format); null with `error`
    // saying why when it cannot be.
    static std::unique_ptr<SerialPortDevice> Open(const SerialPortSetting& setting,
                                                  std::string& error);
    // Closes the port unless the layer has released it.
    ~SerialPortDevice() override;

    // The source's thread, while the layer's reference is held.
    // Whether a read or write found the port gone, or the port says it hung up.
    bool HungUp() const;
    // The device number of the port opened, to tell whether the path still leads to it.
    dev_t DeviceNumber() const { return m_deviceNumber; }
    // The port has gone: every call ends, later ones get kUsbDeviceGone.
    void Disconnect();

protected:
    UsbStatus ReadBlock(char* buffer, std::uint32_t size, std::uint32_t* transferred,
                        std::uint32_t timeoutMs) override;
    UsbStatus WriteLine(const char* line, std::uint32_t size, std::uint32_t* transferred,
                        std::uint32_t timeoutMs) override;
    void SetAborted(Direction direction, bool aborted) override;
    void ReleaseResources() override;

private:
    // A pipe that is readable while its direction is aborted or the port gone, so that a wait
    // in poll ends at once.
    struct Wake {
        int readEnd = -1;
        int writeEnd = -1;
        void Raise() const;
        void Lower() const;
    };
    enum class Waited { Ready, TimedOut, Woken, Failed };

    SerialPortDevice(int fd, dev_t deviceNumber, Wake readWake, Wake writeWake);
    // Waits until the port is ready for `events`, the wake is raised, or `timeoutMs` (0: none)
    // has passed since `startMs`.
    Waited WaitFor(short events, const Wake& wake, std::uint32_t timeoutMs,
                   std::int64_t startMs) const;
    // The call's answer once woken: aborted or gone.
    UsbStatus WokenStatus(bool readPipe);
    UsbStatus Failed(int error);

    const int m_fd;
    const dev_t m_deviceNumber;
    const Wake m_readWake;
    const Wake m_writeWake;
    std::atomic<bool> m_failed{false};  // a read or write found the port gone
    bool m_released = false;            // by the last of the layer's users

    std::mutex m_mutex;  // guards what follows
    bool m_readAborted = false;
    bool m_writeAborted = false;
};
