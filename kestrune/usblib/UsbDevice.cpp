/*
 * Wraps every backend operation on a device in a counted use, so that its resources go only after
 * the layer and the calls in progress have let go. A public call checks its out-parameters,
 * enters, runs the backend's Do function and leaves. Gone and released are separate states: a
 * device marked gone may still have calls inside it.
 */
#include "usblib/UsbHandles.h"

bool UsbDevice::Enter() {
    std::uint32_t count = m_users.load(std::memory_order_acquire);
    do {
        // Zero is final. A plain increment could raise 0 to 1 after the release, and the matching
        // Leave would then release a second time.
        if (count == 0) return false;
    } while (!m_users.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel));
    return true;
}

void UsbDevice::Leave() {
    // fetch_sub returns the count before the subtraction, so 1 means the last user. With the layer
    // and one call the count goes 2 to 1, then 1 to 0, in whichever order they leave.
    if (m_users.fetch_sub(1, std::memory_order_acq_rel) == 1) ReleaseResources();
}

UsbStatus UsbDevice::SetInterface(std::uint32_t interfaceNumber, std::uint32_t alternateSetting) {
    if (IsGone() || !Enter()) return kUsbDeviceGone;
    const UsbStatus status = DoSetInterface(interfaceNumber, alternateSetting);
    Leave();
    return status;
}

UsbStatus UsbDevice::GetStringDescriptor(std::uint8_t index, std::uint8_t* buffer,
                                         std::uint32_t bufferSize, std::uint16_t languageId,
                                         std::uint32_t* bytesRead) {
    if (bytesRead == nullptr || (buffer == nullptr && bufferSize > 0)) return kUsbInvalidParameter;
    *bytesRead = 0;
    if (IsGone() || !Enter()) return kUsbDeviceGone;
    const UsbStatus status =
        DoGetStringDescriptor(index, buffer, bufferSize, languageId, bytesRead);
    Leave();
    return status;
}

UsbStatus UsbDevice::GetDeviceInfo(UsbDeviceDescription* description) {
    if (description == nullptr) return kUsbInvalidParameter;
    if (IsGone() || !Enter()) return kUsbDeviceGone;
    const UsbStatus status = DoGetDeviceInfo(description);
    Leave();
    return status;
}

UsbStatus UsbDevice::Transfer(std::uint32_t pipe, bool read, void* buffer, std::uint32_t bufferSize,
                              std::uint32_t* transferred, const std::uint8_t* setupPacket,
                              std::uint32_t timeoutMs) {
    if (transferred == nullptr || (buffer == nullptr && bufferSize > 0))
        return kUsbInvalidParameter;
    *transferred = 0;
    if (!Enter()) return kUsbDeviceGone;
    // The device can still go after this check, so ending a transfer already under way is left to
    // DoTransfer.
    const UsbStatus status =
        IsGone() ? kUsbDeviceGone
                 : DoTransfer(pipe, read, buffer, bufferSize, transferred, setupPacket, timeoutMs);
    Leave();
    return status;
}

UsbStatus UsbDevice::SetPipeAborted(std::uint32_t pipe, bool aborted) {
    if (IsGone() || !Enter()) return kUsbDeviceGone;
    const UsbStatus status = DoSetPipeAborted(pipe, aborted);
    Leave();
    return status;
}

UsbStatus UsbDevice::ClearHalt(std::uint32_t pipe) {
    if (IsGone() || !Enter()) return kUsbDeviceGone;
    const UsbStatus status = DoClearHalt(pipe);
    Leave();
    return status;
}
