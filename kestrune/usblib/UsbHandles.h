// What the opaque handles of the USB library layer are. Each backend derives its own devices
// and drivers from these; the free functions of UsbLib.h call through them.
#pragma once

#include <atomic>
#include <cstdint>

#include "usblib/UsbLib.h"

// A device handle. The object itself is never freed while the process runs (see DeviceArchive):
// a caller may keep the handle after the unit has gone, and must then get kUsbDeviceGone rather
// than touch freed memory. What the device holds (a libusb handle, a virtual unit) is released
// as soon as the layer has let go of the device and no call is using it.
struct UsbDevice {
    virtual ~UsbDevice() = default;

    UsbStatus SetInterface(std::uint32_t interfaceNumber, std::uint32_t alternateSetting);
    UsbStatus GetStringDescriptor(std::uint8_t index, std::uint8_t* buffer,
                                  std::uint32_t bufferSize, std::uint16_t languageId,
                                  std::uint32_t* bytesRead);
    UsbStatus GetDeviceInfo(UsbDeviceDescription* description);
    UsbStatus Transfer(std::uint32_t pipe, bool read, void* buffer, std::uint32_t bufferSize,
                       std::uint32_t* transferred, const std::uint8_t* setupPacket,
                       std::uint32_t timeoutMs);
    UsbStatus SetPipeAborted(std::uint32_t pipe, bool aborted);
    UsbStatus ClearHalt(std::uint32_t pipe);

    bool IsGone() const { return m_gone.load(std::memory_order_acquire); }
    // The layer's own reference, held while the device is present; dropping it frees the
    // device's resources once no call is using them.
    void DropLayerReference() { Leave(); }

protected:
    // Set by the backend (under whatever lock its waits use) before it wakes pending calls.
    void MarkGone() { m_gone.store(true, std::memory_order_release); }

    virtual UsbStatus DoSetInterface(std::uint32_t interfaceNumber,
                                     std::uint32_t alternateSetting) = 0;
    virtual UsbStatus DoGetStringDescriptor(std::uint8_t index, std::uint8_t* buffer,
                                            std::uint32_t bufferSize, std::uint16_t languageId,
                                            std::uint32_t* bytesRead) = 0;
    virtual UsbStatus DoGetDeviceInfo(UsbDeviceDescription* description) = 0;
    virtual UsbStatus DoTransfer(std::uint32_t pipe, bool read, void* buffer,
                                 std::uint32_t bufferSize, std::uint32_t* transferred,
                                 const std::uint8_t* setupPacket, std::uint32_t timeoutMs) = 0;
    // Aborting must be atomic with the check a transfer makes before it starts (backend's lock).
    virtual UsbStatus DoSetPipeAborted(std::uint32_t pipe, bool aborted) = 0;
    virtual UsbStatus DoClearHalt(std::uint32_t pipe) = 0;
    // Runs once, on the thread that let go last.
    virtual void ReleaseResources() = 0;

private:
    bool Enter();
    void Leave();

    // 1 for the layer while the device is present, plus 1 per call in progress; 0 = released.
    std::atomic<std::uint32_t> m_users{1};
    std::atomic<bool> m_gone{false};
};

struct UsbDriver {
    virtual ~UsbDriver() = default;
    // Stops every callback (waits for one that runs) and lets go of every device.
    virtual void Shutdown() = 0;
};
