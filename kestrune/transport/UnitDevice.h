// A device a unit is read and written through, for a transport that is not USB (a site's unit,
// a serial port): a stream of bytes each way. It takes the place of a USB device in the USB
// library layer's device interface, so the unit's USBConnection (reader and writer threads,
// receive backlog, reconnection), the registry and both terminals work on it as on a USB unit.
// This class answers the calls only USB has (interface, name descriptor, halts) and maps the
// connection's two pipes to ReadBlock and WriteLine. A transport's source (transport/UnitSource.h)
// makes one per unit and keeps it for the process (DeviceArchive), as a connection may hold its
// handle after the unit has gone.
//
// Threads: ReadBlock runs on the unit's reader thread, WriteLine on its writer thread, each at
// most one at a time, and the two may run side by side; SetAborted comes from the thread that
// closes the unit (with the registry's mutex held) and must end a waiting call at once; the
// source's own thread makes the device gone. None of them may call the registry.
#pragma once

#include <cstdint>

#include "usblib/UsbHandles.h"

class UnitDevice : public UsbDevice {
public:
    enum class Direction { Read, Write };

protected:
    // The reader asks for at most `packetSize` bytes at a time.
    explicit UnitDevice(std::uint32_t packetSize) : m_packetSize(packetSize) {}

    // Takes what the unit has sent, at most `size` bytes, waiting at most `timeoutMs` (0: no
    // limit) for a first byte. kUsbSuccess with the count in `*transferred`; kUsbTimeout;
    // kUsbAborted while reading is aborted; kUsbDeviceGone once the unit has gone.
    virtual UsbStatus ReadBlock(char* buffer, std::uint32_t size, std::uint32_t* transferred,
                                std::uint32_t timeoutMs) = 0;
    // Writes the whole line, within `timeoutMs` (0: no limit). kUsbSuccess with `*transferred`
    // equal to `size`; kUsbTimeout; kUsbAborted while writing is aborted; kUsbDeviceGone; a
    // refusal as kUsbStall; any other failure as kUsbIoError. A line too long for the transport
    // is kUsbInvalidParameter.
    virtual UsbStatus WriteLine(const char* line, std::uint32_t size, std::uint32_t* transferred,
                                std::uint32_t timeoutMs) = 0;
    // Aborted: the call in flight in `direction` ends at once with kUsbAborted, and so does every
    // later one until this is called with false. Aborting the read is how a unit is closed (and
    // stopped before a restart); atomic with the check a call makes before it waits.
    virtual void SetAborted(Direction direction, bool aborted) = 0;

private:
    UsbStatus DoSetInterface(std::uint32_t interfaceNumber, std::uint32_t alternateSetting) final;
    UsbStatus DoGetStringDescriptor(std::uint8_t index, std::uint8_t* buffer,
                                    std::uint32_t bufferSize, std::uint16_t languageId,
                                    std::uint32_t* bytesRead) final;
    UsbStatus DoGetDeviceInfo(UsbDeviceDescription* description) final;
    UsbStatus DoTransfer(std::uint32_t pipe, bool read, void* buffer, std::uint32_t bufferSize,
                         std::uint32_t* transferred, const std::uint8_t* setupPacket,
                         std::uint32_t timeoutMs) final;
    UsbStatus DoSetPipeAborted(std::uint32_t pipe, bool aborted) final;
    UsbStatus DoClearHalt(std::uint32_t pipe) final;

    const std::uint32_t m_packetSize;
};
