#include "transport/UnitDevice.h"

#include "protocol/UnitProtocol.h"

UsbStatus UnitDevice::DoSetInterface(std::uint32_t /*interfaceNumber*/,
                                     std::uint32_t /*alternateSetting*/) {
    return kUsbSuccess;
}

UsbStatus UnitDevice::DoGetStringDescriptor(std::uint8_t /*index*/, std::uint8_t* /*buffer*/,
                                            std::uint32_t /*bufferSize*/,
                                            std::uint16_t /*languageId*/,
                                            std::uint32_t* /*bytesRead*/) {
    // The source names the unit itself.
    return kUsbNotSupported;
}

UsbStatus UnitDevice::DoGetDeviceInfo(UsbDeviceDescription* description) {
    // No vendor and product: the registry tells such a unit from a USB one by that.
    *description = UsbDeviceDescription{};
    description->pipes = {
        {static_cast<std::uint8_t>(UnitProtocol::kReadPipe), UsbPipeType::Bulk, m_packetSize},
        {static_cast<std::uint8_t>(UnitProtocol::kWritePipe), UsbPipeType::Bulk, m_packetSize}};
    return kUsbSuccess;
}

UsbStatus UnitDevice::DoTransfer(std::uint32_t pipe, bool read, void* buffer,
                                 std::uint32_t bufferSize, std::uint32_t* transferred,
                                 const std::uint8_t* /*setupPacket*/, std::uint32_t timeoutMs) {
    if (read && pipe == UnitProtocol::kReadPipe) {
        return ReadBlock(static_cast<char*>(buffer), bufferSize, transferred, timeoutMs);
    }
    if (!read && pipe == UnitProtocol::kWritePipe) {
        return WriteLine(static_cast<const char*>(buffer), bufferSize, transferred, timeoutMs);
    }
    return kUsbInvalidParameter;
}

UsbStatus UnitDevice::DoSetPipeAborted(std::uint32_t pipe, bool aborted) {
    if (pipe == UnitProtocol::kReadPipe) {
        SetAborted(Direction::Read, aborted);
    } else if (pipe == UnitProtocol::kWritePipe) {
        SetAborted(Direction::Write, aborted);
    } else {
        return kUsbInvalidParameter;
    }
    return kUsbSuccess;
}

UsbStatus UnitDevice::DoClearHalt(std::uint32_t /*pipe*/) {
    // A stream has no halt to clear.
    return kUsbSuccess;
}
